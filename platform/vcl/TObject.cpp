/*
 * Counts the objects alive, from constructor to destructor, for tests to read.
 */
#include "vcl/TObject.h"
#include "vcl/testing.h"

namespace vcl {

namespace {

long liveObjects = 0;

}

TObject::TObject() { ++liveObjects; }

TObject::~TObject() { --liveObjects; }

long testing::LiveObjects() { return liveObjects; }

}

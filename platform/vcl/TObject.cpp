#include "vcl/TObject.h"

namespace vcl {

namespace {

long liveObjects = 0;

}

TObject::TObject() { ++liveObjects; }

TObject::~TObject() { --liveObjects; }

long TObject::LiveObjects() { return liveObjects; }

}

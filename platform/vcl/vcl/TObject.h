#pragma once
// The root of the framework's classes.
//  [X] Virtual destruction; a count of live objects (vcl/testing.h), so tests can see that
//      every object the programs create is released exactly once.
//  [ ] Run-time type information beyond C++'s own.

#include <string>

namespace vcl {

using String = std::u16string;

class TObject {
public:
    TObject();
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
    virtual ~TObject();
};

}

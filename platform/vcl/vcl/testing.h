#pragma once
// Hooks for tests of the framework and of the programs over it; program code never
// includes this.
//  [X] SetExeName: the application's ExeName reads as the given path (none: the real one), so
//      that a program's commands run as if its executable stood elsewhere.
//  [X] LiveObjects: how many framework objects exist now.

#include <optional>
#include <string>

namespace vcl::testing {

void SetExeName(std::optional<std::u16string> exeName);
long LiveObjects();

}

#pragma once
// The start-up channel: how a show state travels from the process that starts a program to
// the program's first window.
//  [X] The starting side puts STARTUPINFOW's wShowWindow (when STARTF_USESHOWWINDOW is set)
//      into the child's environment under StartupShowWindowVariable.
//  [X] The started side takes it once at start and removes it, so that it reaches no
//      program that this one starts in turn.
//  [ ] The other STARTUPINFOW fields (position, size, console title, standard handles).

#include "win32/types.h"

#include <optional>

// The show states the programs ask for or honour; any other shows a window normally.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOWMAXIMIZED = 3;
inline constexpr int SW_SHOWMINNOACTIVE = 7;

namespace win32 {

inline constexpr char StartupShowWindowVariable[] = "WIN32_STARTUP_SHOWWINDOW";

// The show state the starting process asked for, or none. Reads the variable and removes it
// from this process's environment.
std::optional<WORD> TakeStartupShowWindow();

}

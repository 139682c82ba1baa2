#pragma once

#include "vcl/SysUtils.h"

#include <cstdint>

// Where the batch command keeps its script and listing: the program directory itself where
// the user can create files in it and it is not part of a system-wide install; otherwise the
// user's own folder for the program, made on first use. Throws the file error naming that
// folder when it cannot be made. An empty program directory (the executable's path could not
// be read) comes back as it is.
vcl::String ScriptDirectory(const vcl::String& ProgramDirectory);

// The system's part of that rule; each system has its own source.
namespace ScriptDirectorySystem {

// Part of an installation shared by all users (inside /usr; on Windows the system's program
// folders).
bool IsSystemWide(const vcl::String& Directory);

// Whether this user may create files in the directory.
bool CanCreateFiles(const vcl::String& Directory);

// The user's own folder for the program, ending in the separator ($XDG_DATA_HOME/Tarnwick/,
// on Windows %LOCALAPPDATA%\Tarnwick\); empty when the system names no such place.
vcl::String UserFolder();

// What the system's command interpreter reads in a script's paths, or in the command line
// that starts it, in a way no quoting undoes; a folder that holds one is refused.
extern const char16_t InterpreterUnsafeCharacters[];

// Makes the folder and whatever is missing on the way, for this user only; 0 when it is
// there, else the classic error code.
std::uint32_t MakeUserFolder(const vcl::String& Folder);

}

#pragma once

#include "vcl/SysUtils.h"

#include <cstdint>

// Where the batch command keeps its script and listing: the program directory itself where
// only this user (and the system's administrator) can change what is in it, the user can
// create files in it, the system's interpreter can start a script from it and it is not part
// of a system-wide install; otherwise the user's own
// folder for the program, made on first use. Throws the file error naming that folder when it
// cannot be made, and an error naming it and saying why when another user could change it:
// then nothing is made, removed or written. An empty program directory (the executable's path
// could not be read) comes back as it is.
vcl::String ScriptDirectory(const vcl::String& ProgramDirectory);

// The system's part of that rule; each system has its own source.
namespace ScriptDirectorySystem {

// Who may own a trusted folder itself. The program folder may belong to the system's
// administrator (an install); the user's own folder belongs to the user alone and must be
// the folder itself, not a link to one.
enum class Owner { UserOrAdministrator, UserOnly };

// Why another user could change what is in the folder, as a sentence for the error box that
// names the folder at fault and ends without a full stop; empty when the folder is trusted.
// A folder is trusted when it is a real directory, reached through no link that another user
// controls, owned as Owner says, and writable by no one else (on Linux group write counts
// only where the group has a member other than the user); and each folder above it is owned
// by the user or the administrator and either writable by no one else or sticky (on Windows:
// its access list lets no one but the user, SYSTEM, Administrators and TrustedInstaller write,
// append or delete). A folder that does not exist yet is judged by the nearest folder above
// it that does, as the place where it would be made; a path that meets a file on the way is
// judged up to the last folder before it, and making the folder then fails on its own.
vcl::String Distrust(const vcl::String& Directory, Owner Allowed);

// Part of an installation shared by all users (inside /usr; on Windows the system's program
// folders).
bool IsSystemWide(const vcl::String& Directory);

// Whether this user may create files in the directory.
bool CanCreateFiles(const vcl::String& Directory);

// Whether the system's command interpreter can start a script written into the directory (on
// Windows the script's path must be shorter than MAX_PATH).
bool InterpreterCanStartIn(const vcl::String& Directory);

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

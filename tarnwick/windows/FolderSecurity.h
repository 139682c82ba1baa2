#pragma once
// How a folder's security descriptor is judged on Windows: who besides the user, SYSTEM,
// Administrators and TrustedInstaller owns the folder or may change what is in it.

#include "ScriptDirectory.h"

#include <windows.h>

namespace ScriptDirectorySystem {

// Where the folder stands on the path judged. In the folder itself no one else may add,
// change or remove an entry; in a folder on the way to it others may add entries (as users
// may make folders in C:\), but none may remove or rename one, nor change who may.
enum class Place { Itself, OnTheWay };

struct SecurityFault {
    enum class Kind { None, Owner, Writer, NoAccessList };
    Kind kind { Kind::None };
    // The account at fault (Owner, Writer), pointing into the descriptor.
    PSID account { nullptr };
};

// Judges the owner and the access list of the descriptor for the user; ACEs that only pass
// on to what is made inside do not count.
SecurityFault JudgeSecurity(PSECURITY_DESCRIPTOR descriptor, PSID user, Place place, Owner allowed);

// The path as the system resolves it: its long names, links followed, the case as stored,
// without "\\?\"; for a path that is not there, the nearest folder above that is, resolved,
// with the rest as given. Empty when not even the drive can be read.
vcl::String ResolvedPath(const vcl::String& path);

}

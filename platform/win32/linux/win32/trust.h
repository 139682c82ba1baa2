#pragma once
// Whether another user could change a folder or a file: the safe-path rule that programs
// trusted with a user's rights apply before they read, write or run what a path names.
//  [X] Distrust: why another user could change what is in a folder, the path walked as the
//      system resolves it, one name at a time, each link on the way judged too.
//  [X] DistrustFile: why another user could change an open file (its owner, its writers).
//  [X] IsAnotherUser: neither this user nor root.
// Each answer is one Japanese sentence naming the folder or file at fault, without a full
// stop; empty when nobody else can change it.
//  [ ] Access lists (POSIX ACLs): only the mode bits count.

#include <string>
#include <sys/stat.h>
#include <sys/types.h>

namespace win32 {

// How the folder itself is judged. Every folder above it must belong to this user or root and
// be writable by no one else or sticky (there only an entry's owner may remove or rename it).
enum class FolderTrust {
    // Owned by this user or root, writable by no one else (group write counts only where the
    // group has a member besides this user).
    UserOrRoot,
    // Owned by this user, writable by no one else, and the folder itself: a symbolic link as
    // its last name is refused.
    UserOnly,
    // As the folders above it: the place of a file that this user owns, which a sticky folder
    // keeps from everyone else.
    OrSticky,
};

bool IsAnotherUser(uid_t owner);

// path is a full path. A folder that does not exist yet is judged by the nearest folder above
// it that does, as the place where it would be made (by UserOrRoot); a path that meets a file
// on the way is judged up to the last folder before it.
std::u16string Distrust(const std::string& path, FolderTrust rule);

// The file's owner must be this user or root, and nobody else may write it (group write only
// where the group has no member besides this user). path names it in the answer.
std::u16string DistrustFile(const std::string& path, const struct stat& status);

}

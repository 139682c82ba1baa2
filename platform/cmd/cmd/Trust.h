#pragma once
// What the interpreter trusts, by the safe-path rule of win32/trust.h: the answers are
// sentences without a full stop, empty where nobody but this user and root can change it.
//  [X] A script is run only where nobody else can change it: the file open at its descriptor
//      (owner, writers) and the folder it is in, found from the descriptor, so that a file put
//      in its place after the check is not the one judged.
//  [X] A folder open at a descriptor, judged where the system finds it now.
//  [X] A redirection target in a folder that another user can change is opened without
//      following a link, and a file there that another user owns (or that has a second name)
//      is not written: OpenOutput.
//  [ ] Access lists (POSIX ACLs).

#include "win32/trust.h"

#include <string>
#include <sys/stat.h>

namespace cmd {

std::u16string DistrustScript(int fd, const struct stat& status);

std::u16string DistrustOpenFolder(int folderFd, win32::FolderTrust rule);

// Opens name in the folder open at folderFd for a redirection (created when missing, emptied
// unless append). Returns the descriptor, or -1 with errno set (0 where the file was refused,
// and then refusal holds why).
int OpenOutput(int folderFd, const std::string& name, bool append, std::u16string& refusal);

}

#pragma once
// The classic file calls the programs use, over POSIX.
//  [X] DeleteFileW: removes a file or a symbolic link; a directory, or a link to one, is
//      refused with ERROR_ACCESS_DENIED as a directory is by the classic call.
//  [X] GetFileAttributesW, taken with lstat: READONLY (nobody may write), DIRECTORY,
//      REPARSE_POINT (a symbolic link; with DIRECTORY too when it leads to a directory),
//      NORMAL when none of these.
//  [X] RemoveDirectoryW: an empty directory, or a link to a directory (the link, never what
//      it leads to).
//  [X] Failures set the classic last error, ERROR_PATH_NOT_FOUND for a missing directory on
//      the way and ERROR_FILE_NOT_FOUND for a missing last component.
//  [X] WriteWholeFile and FullPathName (win32/file_writing.h): open(2) with O_NOFOLLOW and
//      O_NONBLOCK, flock(2) while writing.
//  [ ] HIDDEN, SYSTEM, ARCHIVE and the other attributes; the read-only attribute refusing
//      deletion (POSIX leaves that to the directory's permissions).

#include "win32/file_writing.h"
#include "win32/types.h"

#include <string>

inline constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
inline constexpr DWORD FILE_ATTRIBUTE_REPARSE_POINT = 0x400;
inline constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

BOOL DeleteFileW(LPCWSTR fileName);
DWORD GetFileAttributesW(LPCWSTR fileName);
BOOL RemoveDirectoryW(LPCWSTR pathName);

namespace win32 {

// The classic code for a failed call on path: ENOENT becomes ERROR_PATH_NOT_FOUND when the
// directory that should hold the last component is missing.
DWORD ErrorFromFileErrno(int errnoValue, const std::string& path);

}

#pragma once
// File calls: the system's own (DeleteFileW, GetFileAttributesW, RemoveDirectoryW), and
//  [X] WriteWholeFile and FullPathName (win32/file_writing.h): CreateFileW shared with nobody,
//      a link opened as itself (FILE_FLAG_OPEN_REPARSE_POINT); GetFullPathNameW.
#include "win32/api.h"
#include "win32/file_writing.h"

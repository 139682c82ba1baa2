#pragma once
// File calls: the system's own (DeleteFileW, GetFileAttributesW, RemoveDirectoryW).
#include "win32/api.h"

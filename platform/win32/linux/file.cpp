#include "win32/file.h"

#include "win32/error.h"
#include "win32/filename.h"

#include <cerrno>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The name as POSIX bytes, or empty with the last error set.
std::optional<std::string> PathArgument(LPCWSTR name)
{
    if (name == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return std::nullopt;
    }
    std::optional<std::string> path = win32::ToFileName(name);
    if (!path)
        SetLastError(ERROR_INVALID_NAME);
    return path;
}

BOOL Fail(int errnoValue, const std::string& path)
{
    SetLastError(win32::ErrorFromFileErrno(errnoValue, path));
    return FALSE;
}

bool LeadsToDirectory(const std::string& link)
{
    struct stat target {};
    return stat(link.c_str(), &target) == 0 && S_ISDIR(target.st_mode);
}

}

namespace win32 {

DWORD ErrorFromFileErrno(int errnoValue, const std::string& path)
{
    if (errnoValue != ENOENT)
        return ErrorFromErrno(errnoValue);
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ERROR_FILE_NOT_FOUND;
    const std::string directory = slash == 0 ? std::string("/") : path.substr(0, slash);
    struct stat status {};
    if (stat(directory.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        return ERROR_PATH_NOT_FOUND;
    return ERROR_FILE_NOT_FOUND;
}

}

BOOL DeleteFileW(LPCWSTR fileName)
{
    const std::optional<std::string> path = PathArgument(fileName);
    if (!path)
        return FALSE;
    struct stat status {};
    if (lstat(path->c_str(), &status) != 0)
        return Fail(errno, *path);
    if (S_ISDIR(status.st_mode) || (S_ISLNK(status.st_mode) && LeadsToDirectory(*path))) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (unlink(path->c_str()) != 0)
        return Fail(errno, *path);
    return TRUE;
}

DWORD GetFileAttributesW(LPCWSTR fileName)
{
    const std::optional<std::string> path = PathArgument(fileName);
    if (!path)
        return INVALID_FILE_ATTRIBUTES;
    struct stat status {};
    if (lstat(path->c_str(), &status) != 0) {
        Fail(errno, *path);
        return INVALID_FILE_ATTRIBUTES;
    }
    DWORD attributes = 0;
    if (S_ISLNK(status.st_mode)) {
        attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
        if (LeadsToDirectory(*path))
            attributes |= FILE_ATTRIBUTE_DIRECTORY;
    } else if (S_ISDIR(status.st_mode)) {
        attributes |= FILE_ATTRIBUTE_DIRECTORY;
    } else if ((status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        attributes |= FILE_ATTRIBUTE_READONLY;
    }
    return attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
}

BOOL RemoveDirectoryW(LPCWSTR pathName)
{
    const std::optional<std::string> path = PathArgument(pathName);
    if (!path)
        return FALSE;
    struct stat status {};
    if (lstat(path->c_str(), &status) != 0)
        return Fail(errno, *path);
    if (S_ISLNK(status.st_mode)) {
        if (!LeadsToDirectory(*path)) {
            SetLastError(ERROR_DIRECTORY);
            return FALSE;
        }
        // unlink never removes a directory, so a link swapped for one meanwhile stays.
        if (unlink(path->c_str()) != 0)
            return Fail(errno, *path);
        return TRUE;
    }
    if (!S_ISDIR(status.st_mode)) {
        SetLastError(ERROR_DIRECTORY);
        return FALSE;
    }
    // rmdir never follows a link, so a directory swapped for one meanwhile leaves the target.
    if (rmdir(path->c_str()) != 0)
        return Fail(errno == EEXIST ? ENOTEMPTY : errno, *path);
    return TRUE;
}

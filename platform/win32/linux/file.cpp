/*
 * Implements deletion, attribute queries, directory removal and whole-file writing on POSIX calls.
 * Names are first converted to bytes with ToFileName, and a name that cannot be converted fails
 * before the file system is touched. The BOOL and attribute calls report through the last error,
 * while WriteWholeFile returns its fault and code in the result. Symbolic links are examined as
 * links with lstat, and followed only to learn whether they lead to a directory.
 */
#include "win32/file.h"

#include "win32/error.h"
#include "win32/filename.h"

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The name as POSIX bytes, or empty with the last error set.
std::optional<std::string> PathArgument(LPCWSTR name)
{
    // Null has to be caught here, because the conversion takes a string view and building one from
    // a null pointer is undefined.
    if (name == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return std::nullopt;
    }
    std::optional<std::string> path = win32::ToFileName(name);
    if (!path)
        SetLastError(ERROR_INVALID_NAME);
    return path;
}

// The errno of the first failed write, or 0 once every byte is written.
int WriteAll(int fd, std::string_view bytes)
{
    // write may take only part of the data: if 4 of 10 bytes go out, the next round offers the
    // remaining 6. EINTR means nothing was written, so the same bytes are offered again.
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        // Without this, a write that keeps accepting nothing would loop forever.
        if (written == 0)
            return ENOSPC;
        bytes.remove_prefix(size_t(written));
    }
    return 0;
}

bool IsSymbolicLink(const std::string& path)
{
    struct stat status {};
    return lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

// A signal can interrupt open before it finishes, which is no failure of the file. The mode 0666
// matters only when the file is created, and the umask narrows it.
int OpenRetrying(const std::string& path, int flags)
{
    int fd = -1;
    do
        fd = ::open(path.c_str(), flags, 0666);
    while (fd < 0 && errno == EINTR);
    return fd;
}

win32::FileWriteResult NotCreated(DWORD error) { return { win32::FileWriteFault::NotCreated, error }; }

// No O_TRUNC: a file that another holder has locked must not be emptied under it.
win32::FileWriteResult OpenTheFileThere(const std::string& path, int& fd)
{
    // O_NOFOLLOW makes a link as the last component fail with ELOOP, and O_NONBLOCK keeps open
    // from waiting on a special file. On every later failure fd stays open, and WriteWholeFile
    // closes it.
    fd = OpenRetrying(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK);
    // ELOOP also comes from too many links among the leading directories, so the last component is
    // checked before it is blamed.
    if (fd < 0 && errno == ELOOP && IsSymbolicLink(path))
        return { win32::FileWriteFault::SymbolicLink };
    if (fd < 0)
        return NotCreated(win32::ErrorFromFileErrno(errno, path));
    struct stat status {};
    // fstat asks about the file actually opened, whatever the path names by now.
    if (fstat(fd, &status) != 0)
        return NotCreated(win32::ErrorFromErrno(errno));
    if (!S_ISREG(status.st_mode))
        return { win32::FileWriteFault::NotRegular };
    // With a second hard link, the write would change the content under the other name too.
    if (status.st_nlink != 1)
        return { win32::FileWriteFault::SecondName };
    // Where the file system offers no locks, the file is written unshared, as far as it goes.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 && errno != ENOLCK && errno != EINVAL && errno != EOPNOTSUPP)
        return NotCreated(win32::ErrorFromErrno(errno));
    // The old content goes only after the kind, link count and lock checks have passed.
    if (ftruncate(fd, 0) != 0)
        return NotCreated(win32::ErrorFromErrno(errno));
    return {};
}

// Removes the name, then creates a new file under it. A link is itself removed, not its target,
// and other hard links keep the old content. A name that was not there is fine.
win32::FileWriteResult MakeTheFileAnew(const std::string& path, int& fd)
{
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        return NotCreated(win32::ErrorFromFileErrno(errno, path));
    // O_EXCL makes open fail if the name has reappeared since the unlink, so only a file created
    // by this call is written to.
    fd = OpenRetrying(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
    if (fd < 0 && errno == EEXIST) {
        // Put there by somebody else since: left as it is.
        struct stat status {};
        const bool seen = lstat(path.c_str(), &status) == 0;
        if (seen && S_ISLNK(status.st_mode))
            return { win32::FileWriteFault::SymbolicLink };
        if (seen && !S_ISREG(status.st_mode))
            return { win32::FileWriteFault::NotRegular };
        return NotCreated(ERROR_FILE_EXISTS);
    }
    if (fd < 0)
        return NotCreated(win32::ErrorFromFileErrno(errno, path));
    return {};
}

BOOL Fail(int errnoValue, const std::string& path)
{
    SetLastError(win32::ErrorFromFileErrno(errnoValue, path));
    return FALSE;
}

// stat follows the link here, so a dangling link gives false.
bool LeadsToDirectory(const std::string& link)
{
    struct stat target {};
    return stat(link.c_str(), &target) == 0 && S_ISDIR(target.st_mode);
}

}

namespace win32 {

// Splits ENOENT by looking at the parent: for "/a/b/c" it is a missing file if "/a/b" is a
// directory, otherwise a missing path. Other values go straight to ErrorFromErrno.
DWORD ErrorFromFileErrno(int errnoValue, const std::string& path)
{
    if (errnoValue != ENOENT)
        return ErrorFromErrno(errnoValue);
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ERROR_FILE_NOT_FOUND;
    // For a name directly under the root, such as "/x", substr(0, 0) would give an empty directory
    // name.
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
    // A link to a directory counts as a directory and is refused here; RemoveDirectoryW is the
    // call that removes it.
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
        // Called only to set the last error; its FALSE would be a wrong answer here, being a
        // valid-looking set of attributes.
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
        // Read-only means that nobody has a write bit: mode 0444 qualifies, 0644 does not. It does
        // not say whether the calling user may write.
        attributes |= FILE_ATTRIBUTE_READONLY;
    }
    // FILE_ATTRIBUTE_NORMAL stands for the absence of the others and is never combined with them.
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
        // A link to a file, or one whose target is gone, is not treated as a directory and stays.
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

namespace win32 {

// Both ways of opening leave the descriptor in fd, and the close below also releases any lock
// taken. A failed write can leave a partial file behind.
FileWriteResult WriteWholeFile(std::u16string_view name, std::string_view bytes, FileWriting how)
{
    const std::optional<std::string> path = ToFileName(name);
    if (!path)
        return NotCreated(ERROR_INVALID_NAME);
    int fd = -1;
    FileWriteResult result = how == FileWriting::MadeAnew ? MakeTheFileAnew(*path, fd) : OpenTheFileThere(*path, fd);
    if (result.fault == FileWriteFault::None) {
        if (const int error = WriteAll(fd, bytes))
            result = { FileWriteFault::NotWritten, ErrorFromErrno(error) };
    }
    // Linux releases the descriptor even where close fails.
    if (fd >= 0 && ::close(fd) != 0 && errno != EINTR && result.fault == FileWriteFault::None)
        result = { FileWriteFault::NotWritten, ErrorFromErrno(errno) };
    return result;
}

// Only joins; "." and ".." are not resolved. "b" in "/a" gives "/a/b", and in "/" it gives "/b"
// without a doubled slash. If the current directory cannot be read, the name comes back unchanged.
std::u16string FullPathName(std::u16string_view name)
{
    if (!name.empty() && name.front() == u'/')
        return std::u16string(name);
    std::u16string path = CurrentDirectory();
    if (path.empty())
        return std::u16string(name);
    if (path.back() != u'/')
        path += u'/';
    return path + std::u16string(name);
}

}

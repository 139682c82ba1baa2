#include "vcl/TStringList.h"

#include "SaveErrors.h"

#include "vcl/SysUtils.h"
#include "win32/codepage.h"
#include "win32/error.h"
#include "win32/file.h"
#include "win32/filename.h"

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vcl {

namespace {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    int Get() const { return m_fd; }

    // The errno of a failed close, or 0. Linux releases the descriptor even then.
    int Close()
    {
        const int result = ::close(m_fd);
        m_fd = -1;
        return result == 0 || errno == EINTR ? 0 : errno;
    }

private:
    int m_fd { -1 };
};

String FullPath(const String& fileName)
{
    if (!fileName.empty() && fileName.front() == u'/')
        return fileName;
    String path = win32::CurrentDirectory();
    if (path.empty())
        return fileName;
    if (path.back() != u'/')
        path += u'/';
    return path + fileName;
}

// The errno of the first failed write, or 0 once every byte is written.
int WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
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

void WriteText(FileDescriptor& file, const String& text, const SaveErrors& errors)
{
    const std::string bytes = win32::ToAnsi(text);
    if (const int error = WriteAll(file.Get(), bytes))
        throw errors.Write(win32::ErrorFromErrno(error));
    if (const int error = file.Close())
        throw errors.Write(win32::ErrorFromErrno(error));
}

}

void TStringList::SaveToFile(const String& fileName) const
{
    const String shownPath = FullPath(fileName);
    const SaveErrors errors(shownPath);

    const std::optional<std::string> path = win32::ToFileName(fileName);
    if (!path)
        throw errors.Create(ERROR_INVALID_NAME);

    // No O_TRUNC: a file that another holder has locked must not be emptied under it. The
    // file is written only as a plain file of a single name: never through a symbolic link,
    // never into a FIFO or a device (opened without blocking, so that none can hold us), never
    // into a file that has another name elsewhere (a hard link).
    int fd = -1;
    do
        fd = ::open(path->c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0 && errno == ELOOP && IsSymbolicLink(*path))
        throw errors.SymbolicLink();
    if (fd < 0)
        throw errors.Create(win32::ErrorFromFileErrno(errno, *path));
    FileDescriptor file(fd);

    struct stat status {};
    if (fstat(file.Get(), &status) != 0)
        throw errors.Create(win32::ErrorFromErrno(errno));
    if (!S_ISREG(status.st_mode))
        throw errors.NotRegular();
    if (status.st_nlink != 1)
        throw errors.SecondName();

    // Where the file system offers no locks, the file is written unshared, as far as it goes.
    if (flock(file.Get(), LOCK_EX | LOCK_NB) != 0 && errno != ENOLCK && errno != EINVAL
        && errno != EOPNOTSUPP)
        throw errors.Create(win32::ErrorFromErrno(errno));
    if (ftruncate(file.Get(), 0) != 0)
        throw errors.Create(win32::ErrorFromErrno(errno));

    WriteText(file, Text(), errors);
}

void TStringList::SaveToNewFile(const String& fileName) const
{
    const SaveErrors errors(FullPath(fileName));
    const std::optional<std::string> path = win32::ToFileName(fileName);
    if (!path)
        throw errors.Create(ERROR_INVALID_NAME);

    // A link goes itself, never what it leads to; a folder stays and is reported.
    if (::unlink(path->c_str()) != 0 && errno != ENOENT)
        throw errors.Create(win32::ErrorFromFileErrno(errno, *path));
    int fd = -1;
    do
        fd = ::open(path->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0 && errno == EEXIST) {
        // Put there by somebody else since: left as it is.
        struct stat status {};
        const bool seen = lstat(path->c_str(), &status) == 0;
        if (seen && S_ISLNK(status.st_mode))
            throw errors.SymbolicLink();
        if (seen && !S_ISREG(status.st_mode))
            throw errors.NotRegular();
        throw errors.Create(ERROR_FILE_EXISTS);
    }
    if (fd < 0)
        throw errors.Create(win32::ErrorFromFileErrno(errno, *path));
    FileDescriptor file(fd);
    WriteText(file, Text(), errors);
}

}

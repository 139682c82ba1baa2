#include "cmd/Trust.h"

#include "win32/filename.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

namespace cmd {

namespace {

std::u16string Quoted(const std::string& path)
{
    return u"\"" + win32::FromFileName(path) + u"\"";
}

// Where the system finds what is open at the descriptor now, in full and through no link.
std::optional<std::string> OpenPath(int fd)
{
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    std::string path(4096, '\0');
    const ssize_t length = readlink(link.c_str(), path.data(), path.size());
    if (length <= 0 || size_t(length) >= path.size() || path.front() != '/')
        return std::nullopt;
    path.resize(size_t(length));
    return path;
}

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

constexpr char16_t PlaceUnknown[] = u"開いたファイルの場所を読み取れません";

// The folder judged by the rule, and the path still naming the file that is open: a trusted
// folder keeps it there.
std::u16string DistrustPlace(const std::string& path, const std::string& folder, const struct stat& status,
    win32::FolderTrust rule)
{
    if (std::u16string reason = win32::Distrust(folder, rule); !reason.empty())
        return reason;
    struct stat now {};
    if (stat(path.c_str(), &now) != 0 || !SameFile(now, status))
        return Quoted(path) + u" は調べている間に移動されました";
    return {};
}

}

std::u16string DistrustScript(int fd, const struct stat& status)
{
    const std::optional<std::string> path = OpenPath(fd);
    if (!path)
        return PlaceUnknown;
    if (std::u16string reason = win32::DistrustFile(*path, status); !reason.empty())
        return reason;
    // A sticky folder keeps a file of this user from everyone else.
    return DistrustPlace(*path, path->substr(0, std::max<size_t>(path->rfind('/'), 1)), status, win32::FolderTrust::OrSticky);
}

std::u16string DistrustOpenFolder(int folderFd, win32::FolderTrust rule)
{
    const std::optional<std::string> path = OpenPath(folderFd);
    struct stat status {};
    if (!path || fstat(folderFd, &status) != 0)
        return PlaceUnknown;
    return DistrustPlace(*path, *path, status, rule);
}

int OpenOutput(int folderFd, const std::string& name, bool append, std::u16string& refusal)
{
    const int classic = O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
    const std::u16string distrust = DistrustOpenFolder(folderFd, win32::FolderTrust::UserOrRoot);
    if (distrust.empty())
        return openat(folderFd, name.c_str(), classic, 0666);

    // Another user can change the folder: what they may have put at the name is never followed,
    // and it is emptied only once it is known to be this user's own. Without blocking, a FIFO
    // put there cannot hold the interpreter.
    const int fd = openat(folderFd, name.c_str(), (classic & ~O_TRUNC) | O_NOFOLLOW | O_NONBLOCK, 0666);
    if (fd < 0) {
        // What stood in the way is named where it is a link or another user's (their FIFO
        // without a reader, say).
        const int error = errno;
        struct stat entry {};
        if (fstatat(folderFd, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0
            && (S_ISLNK(entry.st_mode) || win32::IsAnotherUser(entry.st_uid))) {
            refusal = (S_ISLNK(entry.st_mode) ? u"シンボリック リンクです" : win32::DistrustFile(name, entry)) + u"。" + distrust;
            errno = 0;
        } else {
            errno = error;
        }
        return -1;
    }
    struct stat status {};
    std::u16string why;
    if (fstat(fd, &status) != 0)
        why = u"ファイルを調べられません";
    else if (win32::IsAnotherUser(status.st_uid))
        why = win32::DistrustFile(name, status);
    else if (S_ISREG(status.st_mode) && status.st_nlink > 1)
        why = u"ほかの名前 (ハード リンク) もあります";
    if (!why.empty()) {
        close(fd);
        refusal = why + u"。" + distrust;
        errno = 0;
        return -1;
    }
    if ((!append && S_ISREG(status.st_mode) && ftruncate(fd, 0) != 0) || fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        const int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

}

#include "win32/trust.h"

#include "win32/error.h"
#include "win32/filename.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <deque>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace win32 {

namespace {

std::u16string Quoted(const std::string& path)
{
    return u"\"" + FromFileName(path) + u"\"";
}

// The system's text for an errno, in parentheses, without its closing full stop.
std::u16string Reason(int error)
{
    std::u16string message = SystemErrorMessage(ErrorFromErrno(error));
    while (!message.empty() && (message.back() <= u' ' || message.back() == u'.' || message.back() == u'。'))
        message.pop_back();
    return u" (" + message + u")";
}

std::u16string UserName(uid_t user)
{
    const passwd* entry = getpwuid(user);
    return FromFileName(entry ? std::string(entry->pw_name) : std::to_string(user));
}

std::u16string GroupName(gid_t groupId)
{
    const group* entry = getgrgid(groupId);
    return FromFileName(entry ? std::string(entry->gr_name) : std::to_string(groupId));
}

// Whether someone besides this user and root belongs to the group: a member listed in the
// group database, or a user whose primary group it is. A group the database does not know
// is taken to have other members, as nobody can say it has none.
bool HasAnotherMember(gid_t groupId)
{
    const group* entry = getgrgid(groupId);
    if (!entry)
        return true;
    for (char** member = entry->gr_mem; *member; ++member) {
        const passwd* user = getpwnam(*member);
        if (!user || IsAnotherUser(user->pw_uid))
            return true;
    }
    bool another = false;
    setpwent();
    while (const passwd* user = getpwent()) {
        if (user->pw_gid == groupId && IsAnotherUser(user->pw_uid)) {
            another = true;
            break;
        }
    }
    endpwent();
    return another;
}

// Who besides the owner may write it (for a folder: add, remove or rename its entries);
// empty when nobody.
std::u16string OtherWriters(const char16_t* what, const std::string& path, const struct stat& status)
{
    if (status.st_mode & S_IWOTH)
        return what + Quoted(path) + u" にはすべてのユーザーが書き込めます";
    if ((status.st_mode & S_IWGRP) && HasAnotherMember(status.st_gid))
        return what + Quoted(path) + u" にはグループ " + GroupName(status.st_gid) + u" のほかのメンバーも書き込めます";
    return {};
}

std::u16string OwnedByAnother(const char16_t* what, const std::string& path, uid_t owner)
{
    return what + Quoted(path) + u" はほかのユーザー (" + UserName(owner) + u") が所有しています";
}

// A folder that others pass through: theirs to change only where it is not sticky.
std::u16string DistrustOnTheWay(const std::string& path, const struct stat& status)
{
    if (IsAnotherUser(status.st_uid))
        return OwnedByAnother(u"フォルダー ", path, status.st_uid);
    if (status.st_mode & S_ISVTX)
        return {};
    return OtherWriters(u"フォルダー ", path, status);
}

std::u16string DistrustFolder(const std::string& path, const struct stat& status, FolderTrust rule)
{
    if (rule == FolderTrust::OrSticky)
        return DistrustOnTheWay(path, status);
    if (status.st_uid != geteuid() && (rule == FolderTrust::UserOnly || status.st_uid != 0))
        return OwnedByAnother(u"フォルダー ", path, status.st_uid);
    return OtherWriters(u"フォルダー ", path, status);
}

std::string Joined(const std::string& folder, const std::string& name)
{
    return folder == "/" ? "/" + name : folder + "/" + name;
}

void PushFront(std::deque<std::string>& names, const std::string& path)
{
    std::deque<std::string> more;
    for (size_t start = 0; start <= path.size();) {
        const size_t end = std::min(path.find('/', start), path.size());
        if (end > start)
            more.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    names.insert(names.begin(), more.begin(), more.end());
}

}

bool IsAnotherUser(uid_t owner)
{
    return owner != geteuid() && owner != 0;
}

std::u16string Distrust(const std::string& path, FolderTrust rule)
{
    if (path.empty() || path.front() != '/')
        return Quoted(path) + u" はフォルダーの完全なパスではありません";

    // The path is walked as the system resolves it, one name at a time, so that each folder
    // judged is the one actually reached, and each link on the way is judged as well.
    std::deque<std::string> names;
    PushFront(names, path);
    std::string folder = "/";
    struct stat status {};
    if (lstat("/", &status) != 0)
        return u"フォルダー \"/\" を調べられません" + Reason(errno);
    unsigned links = 0;
    // Where the path ends before the folder, the folder reached is where it would be made;
    // that one may be root's, for the user may not be able to make anything there.
    bool reached = true;
    while (!names.empty()) {
        if (const std::u16string reason = DistrustOnTheWay(folder, status); !reason.empty())
            return reason;
        const std::string name = names.front();
        names.pop_front();
        std::string next;
        if (name == ".")
            continue;
        if (name == "..")
            next = folder.substr(0, std::max<size_t>(folder.rfind('/'), 1));
        else
            next = Joined(folder, name);

        struct stat entry {};
        if (lstat(next.c_str(), &entry) != 0) {
            if (errno != ENOENT)
                return u"フォルダー " + Quoted(next) + u" を調べられません" + Reason(errno);
            reached = false;
            break;
        }
        if (S_ISLNK(entry.st_mode)) {
            if (names.empty() && rule == FolderTrust::UserOnly)
                return Quoted(next) + u" はフォルダーではなくシンボリック リンクです";
            if (IsAnotherUser(entry.st_uid))
                return OwnedByAnother(u"シンボリック リンク ", next, entry.st_uid);
            if (++links > 40)
                return u"パス " + Quoted(path) + u" のシンボリック リンクが多すぎます";
            std::string target(PATH_MAX, '\0');
            const ssize_t length = readlink(next.c_str(), target.data(), target.size());
            if (length <= 0 || size_t(length) >= target.size())
                return u"シンボリック リンク " + Quoted(next) + u" を読み取れません";
            target.resize(size_t(length));
            PushFront(names, target);
            if (target.front() == '/') {
                folder.assign(1, '/'); // not = "/", on which GCC 12 warns falsely (-Wrestrict)
                lstat("/", &status);
            }
            continue;
        }
        if (!S_ISDIR(entry.st_mode)) {
            reached = false;
            break;
        }
        folder = next;
        status = entry;
    }
    return DistrustFolder(folder, status, reached || rule == FolderTrust::OrSticky ? rule : FolderTrust::UserOrRoot);
}

std::u16string DistrustFile(const std::string& path, const struct stat& status)
{
    if (IsAnotherUser(status.st_uid))
        return OwnedByAnother(u"ファイル ", path, status.st_uid);
    return OtherWriters(u"ファイル ", path, status);
}

}

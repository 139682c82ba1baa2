#include "ScriptDirectory.h"

#include "win32/error.h"
#include "win32/file.h"
#include "win32/filename.h"

#include "vcl/SysUtils.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <deque>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using vcl::String;
using vcl::SysErrorMessage;

namespace ScriptDirectorySystem {

namespace {

String Quoted(const std::string& path)
{
    return u"\"" + win32::FromFileName(path) + u"\"";
}

String UserName(uid_t user)
{
    const passwd* entry = getpwuid(user);
    return entry ? win32::FromFileName(entry->pw_name) : vcl::FromUtf8(std::to_string(user));
}

bool IsAnotherUser(uid_t user, uid_t self)
{
    return user != self && user != 0;
}

// Whether someone besides this user and root belongs to the group: a member listed in the
// group database, or a user whose primary group it is. A group the database does not know
// is taken to have other members, as nobody can say it has none.
bool HasAnotherMember(gid_t groupId, uid_t self)
{
    const group* entry = getgrgid(groupId);
    if (!entry)
        return true;
    for (char** member = entry->gr_mem; *member; ++member) {
        const passwd* user = getpwnam(*member);
        if (!user || IsAnotherUser(user->pw_uid, self))
            return true;
    }
    bool another = false;
    setpwent();
    while (const passwd* user = getpwent()) {
        if (user->pw_gid == groupId && IsAnotherUser(user->pw_uid, self)) {
            another = true;
            break;
        }
    }
    endpwent();
    return another;
}

String GroupName(gid_t groupId)
{
    const group* entry = getgrgid(groupId);
    return entry ? win32::FromFileName(entry->gr_name) : vcl::FromUtf8(std::to_string(groupId));
}

// Who besides the owner may add, remove or rename entries in the folder; empty when nobody.
String OtherWriters(const std::string& path, const struct stat& status, uid_t self)
{
    if (status.st_mode & S_IWOTH)
        return u"フォルダー " + Quoted(path) + u" にはすべてのユーザーが書き込めます";
    if ((status.st_mode & S_IWGRP) && HasAnotherMember(status.st_gid, self))
        return u"フォルダー " + Quoted(path) + u" にはグループ " + GroupName(status.st_gid) + u" のほかのメンバーも書き込めます";
    return {};
}

String OwnedByAnother(const char16_t* what, const std::string& path, uid_t owner)
{
    return what + Quoted(path) + u" はほかのユーザー (" + UserName(owner) + u") が所有しています";
}

// A folder that others pass through: theirs to change only where it is not sticky.
String DistrustOnTheWay(const std::string& path, const struct stat& status, uid_t self)
{
    if (IsAnotherUser(status.st_uid, self))
        return OwnedByAnother(u"フォルダー ", path, status.st_uid);
    if (status.st_mode & S_ISVTX)
        return {};
    return OtherWriters(path, status, self);
}

String DistrustFolder(const std::string& path, const struct stat& status, uid_t self, Owner allowed)
{
    if (status.st_uid != self && (allowed == Owner::UserOnly || status.st_uid != 0))
        return OwnedByAnother(u"フォルダー ", path, status.st_uid);
    return OtherWriters(path, status, self);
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

String Distrust(const String& Directory, Owner Allowed)
{
    const std::optional<std::string> path = win32::ToFileName(Directory);
    if (!path || path->empty() || path->front() != '/')
        return u"\"" + Directory + u"\" はフォルダーの完全なパスではありません";
    const uid_t self = geteuid();

    // The path is walked as the system resolves it, one name at a time, so that each folder
    // judged is the one actually reached, and each link on the way is judged as well.
    std::deque<std::string> names;
    PushFront(names, *path);
    std::string folder = "/";
    struct stat status {};
    if (lstat("/", &status) != 0)
        return u"フォルダー \"/\" を調べられません (" + SysErrorMessage(win32::ErrorFromErrno(errno)) + u")";
    unsigned links = 0;
    // Where the path ends before the folder, the folder reached is where it would be made;
    // that one may be the administrator's, for the user may not be able to make anything there.
    bool reached = true;
    while (!names.empty()) {
        if (const String reason = DistrustOnTheWay(folder, status, self); !reason.empty())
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
                return u"フォルダー " + Quoted(next) + u" を調べられません (" + SysErrorMessage(win32::ErrorFromErrno(errno)) + u")";
            reached = false;
            break;
        }
        if (S_ISLNK(entry.st_mode)) {
            if (names.empty() && Allowed == Owner::UserOnly)
                return Quoted(next) + u" はフォルダーではなくシンボリック リンクです";
            if (IsAnotherUser(entry.st_uid, self))
                return OwnedByAnother(u"シンボリック リンク ", next, entry.st_uid);
            if (++links > 40)
                return u"パス " + Quoted(*path) + u" のシンボリック リンクが多すぎます";
            std::string target(PATH_MAX, '\0');
            const ssize_t length = readlink(next.c_str(), target.data(), target.size());
            if (length <= 0 || size_t(length) >= target.size())
                return u"シンボリック リンク " + Quoted(next) + u" を読み取れません";
            target.resize(size_t(length));
            PushFront(names, target);
            if (target.front() == '/') {
                folder = "/";
                lstat("/", &status);
            }
            continue;
        }
        if (!S_ISDIR(entry.st_mode)) {
            reached = false;  // making the folder fails on its own
            break;
        }
        folder = next;
        status = entry;
    }
    return DistrustFolder(folder, status, self, reached ? Allowed : Owner::UserOrAdministrator);
}

// The project's interpreter reads quoted paths and doubled percent signs the classic way.
const char16_t InterpreterUnsafeCharacters[] = u"";

bool IsSystemWide(const String& Directory)
{
    return Directory.starts_with(u"/usr/");
}

bool CanCreateFiles(const String& Directory)
{
    const std::optional<std::string> path = win32::ToFileName(Directory);
    return path && faccessat(AT_FDCWD, path->c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

String UserFolder()
{
    // A relative XDG_DATA_HOME is to be ignored, as the base directory rules say.
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    std::string base;
    if (dataHome && dataHome[0] == '/') {
        base = dataHome;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || home[0] != '/') {
            const passwd* entry = getpwuid(getuid());
            home = entry ? entry->pw_dir : nullptr;
        }
        if (!home || home[0] != '/')
            return {};
        base = std::string(home) + "/.local/share";
    }
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    return win32::FromFileName(base + "/Tarnwick/");
}

std::uint32_t MakeUserFolder(const String& Folder)
{
    const std::optional<std::string> path = win32::ToFileName(Folder);
    if (!path)
        return ERROR_INVALID_NAME;
    // Each missing folder on the way is made for this user only, as the base directory rules
    // ask of the data folder itself.
    for (size_t slash = path->find('/', 1); slash != std::string::npos; slash = path->find('/', slash + 1)) {
        const std::string folder = path->substr(0, slash);
        if (mkdir(folder.c_str(), 0700) == 0) {
            chmod(folder.c_str(), 0700);
            continue;
        }
        const int error = errno;
        struct stat status {};
        if (error == EEXIST && stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
            continue;
        return win32::ErrorFromFileErrno(error == EEXIST ? ENOTDIR : error, folder);
    }
    return ERROR_SUCCESS;
}

}

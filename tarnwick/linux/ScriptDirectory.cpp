#include "ScriptDirectory.h"

#include "win32/error.h"
#include "win32/file.h"
#include "win32/filename.h"
#include "win32/trust.h"

#include "vcl/SysUtils.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using vcl::String;

namespace ScriptDirectorySystem {

String Distrust(const String& Directory, Owner Allowed)
{
    const std::optional<std::string> path = win32::ToFileName(Directory);
    if (!path || path->empty() || path->front() != '/')
        return u"\"" + Directory + u"\" はフォルダーの完全なパスではありません";
    return win32::Distrust(*path, Allowed == Owner::UserOnly ? win32::FolderTrust::UserOnly : win32::FolderTrust::UserOrRoot);
}

// The project's interpreter reads quoted paths and doubled percent signs the classic way.
const char16_t InterpreterUnsafeCharacters[] = u"";

bool IsSystemWide(const String& Directory)
{
    return Directory.starts_with(u"/usr/");
}

// The project's interpreter opens a script by any path the system takes.
bool InterpreterCanStartIn(const String&)
{
    return true;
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

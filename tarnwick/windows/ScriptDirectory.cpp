#include "ScriptDirectory.h"

#include "win32/error.h"

#include <shlobj.h>

#include <cwctype>

using vcl::String;

namespace ScriptDirectorySystem {

namespace {

// A known folder's path with a final separator, or empty.
String KnownFolder(int folder)
{
    wchar_t path[MAX_PATH] {};
    if (SHGetFolderPathW(nullptr, folder, nullptr, SHGFP_TYPE_CURRENT, path) != S_OK || path[0] == L'\0')
        return {};
    String result = win32::Utf16(path);
    if (result.back() != u'\\')
        result += u'\\';
    return result;
}

String Folded(const String& path)
{
    String folded = path;
    for (char16_t& c : folded) {
        c = char16_t(std::towlower(wchar_t(c)));
        if (c == u'/')
            c = u'\\';
    }
    return folded;
}

}

// The system's interpreter expands %NAME% in the command line that starts a script, where no
// doubling helps, and "%0" then names no file; "!NAME!" is expanded wherever the user has
// turned delayed expansion on.
const char16_t InterpreterUnsafeCharacters[] = u"%!";

String Distrust(const String&, Owner)
{
    return {};
}

bool IsSystemWide(const String& Directory)
{
    const String directory = Folded(Directory);
    for (int folder : { CSIDL_PROGRAM_FILES, CSIDL_PROGRAM_FILESX86, CSIDL_WINDOWS }) {
        const String programs = Folded(KnownFolder(folder));
        if (!programs.empty() && directory.starts_with(programs))
            return true;
    }
    return false;
}

bool CanCreateFiles(const String& Directory)
{
    // The only sure answer is to try: a file of our own, made and removed at once.
    for (unsigned attempt = 0; attempt < 16; ++attempt) {
        const String probe = Directory + u"Tarnwick-" + String(1, char16_t(u'a' + attempt)) + u".tmp";
        HANDLE file = CreateFileW(win32::Wide(probe.c_str()), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
            FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
            return true;
        }
        if (GetLastError() != ERROR_FILE_EXISTS)
            return false;
    }
    return false;
}

String UserFolder()
{
    const String local = KnownFolder(CSIDL_LOCAL_APPDATA);
    return local.empty() ? String() : local + u"Tarnwick\\";
}

std::uint32_t MakeUserFolder(const String& Folder)
{
    // Each missing folder on the way, after the drive.
    for (size_t separator = Folder.find(u'\\', 3); separator != String::npos; separator = Folder.find(u'\\', separator + 1)) {
        const String folder = Folder.substr(0, separator);
        if (CreateDirectoryW(win32::Wide(folder.c_str()), nullptr))
            continue;
        const DWORD error = GetLastError();
        const DWORD attributes = GetFileAttributesW(folder.c_str());
        if (error == ERROR_ALREADY_EXISTS && attributes != INVALID_FILE_ATTRIBUTES
            && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            continue;
        return error == ERROR_ALREADY_EXISTS ? ERROR_DIRECTORY : error;
    }
    return ERROR_SUCCESS;
}

}

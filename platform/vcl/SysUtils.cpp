/*
 * Converts text, splits file names, deletes files and words system errors for the rest of the
 * library, as thin functions over the win32 layer. DeleteFile reports failure through its false
 * result together with the thread's last error.
 */
#include "vcl/SysUtils.h"

#include "win32/codepage.h"
#include "win32/error.h"
#include "win32/file.h"
#include "win32/filename.h"

namespace vcl {

String FromUtf8(const std::string& text) { return win32::FromUtf8(text); }

std::string ToUtf8(const String& text) { return win32::ToUtf8(text); }

String ExtractFilePath(const String& fileName)
{
    // The delimiter stays with the path, so path and name joined give back the input; without one
    // the path is empty and the name is everything.
    const size_t slash = fileName.find_last_of(win32::PathDelimiters);
    return slash == String::npos ? String() : fileName.substr(0, slash + 1);
}

String ExtractFileName(const String& fileName)
{
    const size_t slash = fileName.find_last_of(win32::PathDelimiters);
    return slash == String::npos ? fileName : fileName.substr(slash + 1);
}

bool DeleteFile(const String& fileName)
{
    // The classic calls see the name only up to its first NUL, which would be another file.
    if (fileName.find(u'\0') != String::npos) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    if (DeleteFileW(fileName.c_str()))
        return true;
    // Kept because the attribute query may replace it; a failed delete must still report its own
    // reason.
    const DWORD error = GetLastError();
    const DWORD attributes = GetFileAttributesW(fileName.c_str());
    // A link to a directory is refused by DeleteFileW; RemoveDirectoryW takes away the link, not
    // its target.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0
        && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return RemoveDirectoryW(fileName.c_str());
    SetLastError(error);
    return false;
}

String SysErrorMessage(unsigned long errorCode)
{
    String message = win32::SystemErrorMessage(DWORD(errorCode));
    const auto trimmed = [](char16_t c) { return c <= u' ' || c == u'.' || c == u'。' || c == u'\u3000'; };
    while (!message.empty() && trimmed(message.back()))
        message.pop_back();
    return message;
}

}

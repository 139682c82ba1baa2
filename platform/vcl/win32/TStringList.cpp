#include "vcl/TStringList.h"

#include "SaveErrors.h"

#include "vcl/SysUtils.h"
#include "win32/codepage.h"
#include "win32/error.h"
#include "win32/filename.h"

namespace vcl {

namespace {

// The path as the user should read it in a message: in full.
String FullPath(const String& fileName)
{
    const DWORD size = GetFullPathNameW(win32::Wide(fileName.c_str()), 0, nullptr, nullptr);
    if (size == 0)
        return fileName;
    String path(size, u'\0');
    const DWORD length = GetFullPathNameW(win32::Wide(fileName.c_str()), size, win32::Wide(path.data()), nullptr);
    if (length == 0 || length >= size)
        return fileName;
    path.resize(length);
    return path;
}

class FileHandle {
public:
    explicit FileHandle(HANDLE handle) : m_handle(handle) {}
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle()
    {
        if (m_handle != INVALID_HANDLE_VALUE)
            CloseHandle(m_handle);
    }

    HANDLE Get() const { return m_handle; }

    // The error of a failed close, or 0.
    DWORD Close()
    {
        const BOOL closed = CloseHandle(m_handle);
        m_handle = INVALID_HANDLE_VALUE;
        return closed ? 0 : GetLastError();
    }

private:
    HANDLE m_handle;
};

// The error of the first failed write, or 0 once every byte is written.
DWORD WriteAll(HANDLE file, std::string_view bytes)
{
    while (!bytes.empty()) {
        DWORD written = 0;
        if (!WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr))
            return GetLastError();
        if (written == 0)
            return ERROR_DISK_FULL;
        bytes.remove_prefix(written);
    }
    return 0;
}

void WriteText(FileHandle& file, const String& text, const SaveErrors& errors)
{
    const std::string bytes = win32::ToAnsi(text);
    if (const DWORD error = WriteAll(file.Get(), bytes))
        throw errors.Write(error);
    if (const DWORD error = file.Close())
        throw errors.Write(error);
}

}

void TStringList::SaveToFile(const String& fileName) const
{
    const String shownPath = FullPath(fileName);
    const SaveErrors errors(shownPath);

    // The system would see the name only up to its first NUL, which would be another file.
    if (fileName.find(u'\0') != String::npos)
        throw errors.Create(ERROR_INVALID_NAME);

    // Created, or emptied where it exists; for reading and writing, shared with nobody. As
    // on Linux, it is written only as a plain file of a single name: a link is opened as
    // itself (never followed) and refused, and so is a file with a second name (a hard
    // link); only then is it emptied.
    FileHandle file(CreateFileW(win32::Wide(fileName.c_str()), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (file.Get() == INVALID_HANDLE_VALUE)
        throw errors.Create(GetLastError());
    BY_HANDLE_FILE_INFORMATION information {};
    if (!GetFileInformationByHandle(file.Get(), &information))
        throw errors.Create(GetLastError());
    if (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        throw errors.SymbolicLink();
    if (GetFileType(file.Get()) != FILE_TYPE_DISK)
        throw errors.NotRegular();
    if (information.nNumberOfLinks != 1)
        throw errors.SecondName();
    if (SetFilePointer(file.Get(), 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER || !SetEndOfFile(file.Get()))
        throw errors.Create(GetLastError());

    WriteText(file, Text(), errors);
}

void TStringList::SaveToNewFile(const String& fileName) const
{
    const SaveErrors errors(FullPath(fileName));
    if (fileName.find(u'\0') != String::npos)
        throw errors.Create(ERROR_INVALID_NAME);

    // A link goes itself, never what it leads to; a folder stays and is reported.
    if (!DeleteFileW(win32::Wide(fileName.c_str()))) {
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
            throw errors.Create(error);
    }
    FileHandle file(CreateFileW(win32::Wide(fileName.c_str()), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (file.Get() == INVALID_HANDLE_VALUE)
        throw errors.Create(GetLastError());
    WriteText(file, Text(), errors);
}

}

/*
 * Writes a whole file in one call and expands a name to its full path. A write gets its handle in
 * one of two ways, by opening and emptying the file at the name or by deleting it and creating a
 * new one, then writes the bytes and closes the handle. The helpers may refuse a file and still
 * leave its handle open, so the closing is done in one place, by the caller.
 */
#include "win32/file.h"

namespace {

// The error of the first failed write, or 0 once every byte is written.
DWORD WriteAll(HANDLE file, std::string_view bytes)
{
    while (!bytes.empty()) {
        DWORD written = 0;
        if (!WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr))
            return GetLastError();
        // A call that succeeds without writing anything would otherwise repeat forever.
        if (written == 0)
            return ERROR_DISK_FULL;
        bytes.remove_prefix(written);
    }
    return 0;
}

win32::FileWriteResult NotCreated(DWORD error) { return { win32::FileWriteFault::NotCreated, error }; }

HANDLE Create(const std::u16string& name, DWORD disposition)
{
    return CreateFileW(win32::Wide(name.c_str()), GENERIC_READ | GENERIC_WRITE, 0, nullptr, disposition,
        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

win32::FileWriteResult OpenTheFileThere(const std::u16string& name, HANDLE& handle)
{
    // OPEN_ALWAYS keeps existing content, so a file that the checks below refuse is left as it
    // was; CREATE_ALWAYS would have emptied it first.
    handle = Create(name, OPEN_ALWAYS);
    if (handle == INVALID_HANDLE_VALUE)
        return NotCreated(GetLastError());
    BY_HANDLE_FILE_INFORMATION information {};
    if (!GetFileInformationByHandle(handle, &information))
        return NotCreated(GetLastError());
    if (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return { win32::FileWriteFault::SymbolicLink };
    if (GetFileType(handle) != FILE_TYPE_DISK)
        return { win32::FileWriteFault::NotRegular };
    // A link count above 1 means the same data has another name, and truncating here would empty
    // that one too.
    if (information.nNumberOfLinks != 1)
        return { win32::FileWriteFault::SecondName };
    if (SetFilePointer(handle, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER || !SetEndOfFile(handle))
        return NotCreated(GetLastError());
    return {};
}

win32::FileWriteResult MakeTheFileAnew(const std::u16string& name, HANDLE& handle)
{
    // Nothing to delete is no failure; a missing folder is also let through, because the creation
    // below then reports it.
    if (!DeleteFileW(win32::Wide(name.c_str()))) {
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
            return NotCreated(error);
    }
    // CREATE_NEW fails if something has appeared at the name since the deletion, instead of
    // opening it.
    handle = Create(name, CREATE_NEW);
    if (handle == INVALID_HANDLE_VALUE)
        return NotCreated(GetLastError());
    return {};
}

}

namespace win32 {

FileWriteResult WriteWholeFile(std::u16string_view name, std::string_view bytes, FileWriting how)
{
    // The system would see the name only up to its first NUL, which would be another file.
    if (name.find(u'\0') != std::u16string_view::npos)
        return NotCreated(ERROR_INVALID_NAME);
    const std::u16string path(name);
    HANDLE handle = INVALID_HANDLE_VALUE;
    FileWriteResult result = how == FileWriting::MadeAnew ? MakeTheFileAnew(path, handle) : OpenTheFileThere(path, handle);
    if (result.fault == FileWriteFault::None) {
        if (const DWORD error = WriteAll(handle, bytes))
            result = { FileWriteFault::NotWritten, error };
    }
    // A failed close is reported only when nothing failed earlier, so the first error is the one
    // returned.
    if (handle != INVALID_HANDLE_VALUE && !CloseHandle(handle) && result.fault == FileWriteFault::None)
        result = { FileWriteFault::NotWritten, GetLastError() };
    return result;
}

std::u16string FullPathName(std::u16string_view name)
{
    const std::u16string given(name);
    const DWORD size = GetFullPathNameW(Wide(given.c_str()), 0, nullptr, nullptr);
    if (size == 0)
        return given;
    std::u16string path(size, u'\0');
    const DWORD length = GetFullPathNameW(Wide(given.c_str()), size, Wide(path.data()), nullptr);
    // The measured size counts the terminator but a successful length does not, so a length that
    // reaches size means the path grew between the two calls.
    if (length == 0 || length >= size)
        return given;
    path.resize(length);
    return path;
}

}

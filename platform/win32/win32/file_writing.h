#pragma once
// Writing a whole file, the same call on every system; each system's win32/file.h includes it.
//  [X] WriteWholeFile: bytes as the whole content of a plain file of one name, into the file
//      there or into one made anew; the cause as a value.
//  [X] FullPathName: the name in full, as a message shows it.
//  [ ] Appending, reading, sharing the file with other writers.

#include <string>
#include <string_view>

namespace win32 {

enum class FileWriting {
    // Into the file at the name, made where there is none. It is written only as a plain file
    // of a single name: never through a link (a link is refused), never into a FIFO or a
    // device (nothing blocks on opening), never into a file with a second (hard) link; only
    // once that is known is it emptied. Held for this writer alone while it is written.
    IntoTheFileThere,
    // Whatever stands at the name is removed first (a link itself, never what it leads to;
    // a folder stays, and that fails), then the file is created exclusively, never through a
    // link, so that no file that was there before is opened.
    MadeAnew,
};
// Why the bytes are not all in the file: it could not be made or opened (a system error), the
// entry at the name is of the wrong kind, or the writing failed (a system error).
enum class FileWriteFault { None, NotCreated, SymbolicLink, NotRegular, SecondName, NotWritten };
struct FileWriteResult {
    FileWriteFault fault { FileWriteFault::None };
    // The system's error code of the cause, for NotCreated and NotWritten.
    unsigned long error { 0 };
};
FileWriteResult WriteWholeFile(std::u16string_view name, std::string_view bytes, FileWriting how);

// Relative names from the current directory.
std::u16string FullPathName(std::u16string_view name);

}

#pragma once
// The framework's list of strings.
//  [X] Add, Count, Text (every line followed by CR LF).
//  [X] SaveToFile: creates the file or empties it, held with an exclusive lock while it is
//      written; the text in the ANSI code page, no byte-order mark. EFCreateError when the
//      file cannot be created, EWriteError when not all of it can be written (the file stays
//      behind, cut short). Only a plain file of one name is written: a symbolic link (even
//      one that leads nowhere), a FIFO, a device or a file with a second (hard) link is
//      refused with EFCreateError and left as it is; nothing blocks on opening.
//  [X] SaveToNewFile: the same text into a file made anew: whatever stands at the name is
//      removed first (a link itself, never what it leads to; a folder is not removed and is
//      reported), then the file is created exclusively, never through a link, so that no
//      file that was there before is opened. EFCreateError when either step fails.
//  [ ] Reading lines back, Clear, sorting, duplicates, objects, names and values,
//      LoadFromFile, encodings.

#include "vcl/Exception.h"
#include "vcl/TObject.h"

#include <vector>

namespace vcl {

class TStringList : public TObject {
public:
    int Add(const String& line);
    int Count() const { return int(m_lines.size()); }
    String Text() const;

    void SaveToFile(const String& fileName) const;
    void SaveToNewFile(const String& fileName) const;

private:
    std::vector<String> m_lines;
};

}

#pragma once
// The run-time library's routines the programs use.
//  [X] ExtractFilePath: the path up to and including its last delimiter ('/' here; '\' or
//      ':' on Windows).
//  [X] ExtractFileName: what follows that.
//  [X] DeleteFile: deletes a file; a link to a directory is removed as a directory; the
//      last error is kept from the deletion otherwise.
//  [X] SysErrorMessage: the system's message text for an error code, trailing blanks,
//      line breaks and full stops cut off.
//  [X] Utf8 conversions at the edges.

#include <string>

namespace vcl {

using String = std::u16string;

String ExtractFilePath(const String& fileName);
String ExtractFileName(const String& fileName);
bool DeleteFile(const String& fileName);
String SysErrorMessage(unsigned long errorCode);

String FromUtf8(const std::string& text);
std::string ToUtf8(const String& text);

}

#include "win32/codepage.h"

#include <QString>

// Apart from the code page's conversions, so that a program that uses only those (the
// interpreter) does not load Qt.
namespace win32 {

std::u16string FromUtf8(std::string_view bytes) { return QString::fromUtf8(bytes.data(), qsizetype(bytes.size())).toStdU16String(); }

std::string ToUtf8(std::u16string_view text) { return QString::fromUtf16(text.data(), qsizetype(text.size())).toUtf8().toStdString(); }

}

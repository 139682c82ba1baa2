/*
 * Converts between UTF-16 and UTF-8 through QString, passing lengths so that embedded nulls
 * survive.
 */
#include "vcl/SysUtils.h"

#include <QString>

namespace vcl {

String FromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size())).toStdU16String();
}

std::string ToUtf8(const String& text)
{
    return QString::fromStdU16String(text).toUtf8().toStdString();
}

}

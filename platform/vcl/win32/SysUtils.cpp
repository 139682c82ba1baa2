/*
 * Both UTF-8 conversions forward to the win32 layer's own routines.
 */
#include "vcl/SysUtils.h"

#include "win32/codepage.h"

namespace vcl {

String FromUtf8(const std::string& text) { return win32::FromUtf8(text); }

std::string ToUtf8(const String& text) { return win32::ToUtf8(text); }

}

#include "vcl/TFont.h"

namespace vcl {

String TFont::DefaultName()
{
    // What the system lists as substitute for the dialog face.
    wchar_t substitute[LF_FACESIZE] {};
    DWORD size = sizeof substitute;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes",
            L"MS Shell Dlg 2", RRF_RT_REG_SZ, nullptr, substitute, &size)
            != ERROR_SUCCESS
        || substitute[0] == L'\0')
        return u"MS Sans Serif";
    return win32::Utf16(substitute);
}

}

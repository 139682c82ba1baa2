#include "vcl/TFont.h"

#include "win32/qt.h"

namespace vcl {

String TFont::DefaultName()
{
    // What the system lists as substitute for the dialog face.
    const QString family = win32::ResolveFaceName(u"MS Shell Dlg 2", DEFAULT_CHARSET);
    if (family.isEmpty())
        return u"MS Sans Serif";
    return win32::FromQString(family);
}

}

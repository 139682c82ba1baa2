#include "vcl/TStringList.h"

namespace vcl {

int TStringList::Add(const String& line)
{
    m_lines.push_back(line);
    return Count() - 1;
}

String TStringList::Text() const
{
    String text;
    for (const String& line : m_lines)
        text += line + u"\r\n";
    return text;
}

}

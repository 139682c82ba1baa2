#include "vcl/TStringList.h"

#include <string>

namespace vcl {

namespace {

String NumberText(long long number)
{
    const std::string digits = std::to_string(number);
    return String(digits.begin(), digits.end());
}

}

int TStringList::Add(const String& line)
{
    m_lines.push_back(line);
    return Count() - 1;
}

const String& TStringList::Strings(int index) const
{
    if (index < 0 || index >= Count())
        throw EStringListError(u"リストのインデックスが範囲を超えています (" + NumberText(index) + u")");
    return m_lines[size_t(index)];
}

String TStringList::Text() const
{
    String text;
    for (const String& line : m_lines)
        text += line + u"\r\n";
    return text;
}

}

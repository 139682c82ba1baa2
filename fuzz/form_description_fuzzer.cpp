// Form descriptions of any bytes: the reader either gives an object tree or throws the read
// error that names the file and the line; it never crashes, hangs or throws anything else.

#include "vcl/FormDescription.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

const vcl::String fileName = u"Fuzz.dfm";

int countLines(const std::string& text)
{
    int lines = 1;
    for (char c : text)
        lines += c == '\n';
    return lines;
}

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void checkLines(const vcl::FormObject& object, int lastLine)
{
    check(object.line >= 1 && object.line <= lastLine);
    for (const vcl::FormProperty& property : object.properties)
        check(property.line >= object.line && property.line <= lastLine);
    for (const vcl::FormObject& child : object.children)
        checkLines(child, lastLine);
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        checkLines(vcl::ParseFormDescription(text, fileName), countLines(text));
    } catch (const vcl::EReadError& error) {
        // "Fuzz.dfm の N 行目: ...", with N a line of the text.
        const vcl::String& message = error.Message();
        check(message.starts_with(fileName + u" の "));
        const std::size_t numberEnd = message.find(u" 行目: ", fileName.size() + 3);
        check(numberEnd != vcl::String::npos);
        int line = 0;
        for (std::size_t i = fileName.size() + 3; i < numberEnd; ++i) {
            check(message[i] >= u'0' && message[i] <= u'9');
            line = line * 10 + (message[i] - u'0');
        }
        check(line >= 1 && line <= countLines(text));
    }
    return 0;
}

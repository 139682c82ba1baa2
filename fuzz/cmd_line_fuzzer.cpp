// The interpreter's reading of a line, on the lines of any bytes decoded in each of the code
// sets a script may be written in: the pure steps, with the properties the interpreter relies
// on. Nothing here runs a command.

#include "cmd/CommandLine.h"
#include "win32/codepage.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

using namespace cmd;

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

bool hasQuote(std::u16string_view text) { return text.find(u'"') != std::u16string_view::npos; }

void readLine(std::u16string_view line)
{
    const std::u16string_view trimmed = Trim(line);
    check(trimmed.empty() || (!IsBlank(trimmed.front()) && !IsBlank(trimmed.back())));


    // Text without "%" comes through the substitution unchanged.
    const std::vector<std::u16string> parameters { u"C:\\a b\\Testbat.BAT", u"x" };
    const std::u16string expanded = ExpandParameters(line, parameters);
    if (line.find(u'%') == std::u16string_view::npos)
        check(expanded == line);

    const SplitLine split = SplitRedirection(expanded);
    check(Trim(split.command) == split.command);
    for (const Redirection& redirection : split.redirections) {
        check(!hasQuote(redirection.target));
        check(redirection.fd == 1 || redirection.fd == 2);
    }
    if (split.redirections.empty())
        check(split.command == Trim(expanded));
    for (const std::u16string& word : SplitWords(split.command))
        check(!hasQuote(word));
    const auto [name, rest] = SplitCommandName(split.command);
    check(Trim(rest) == rest);
    check(name.size() + rest.size() <= split.command.size());
    HasDriveLetter(split.command);

    // A parameter stays one word whatever it holds, so "DEL %0" names the script and nothing
    // else, and its ">" redirects nothing.
    if (!line.empty()) {
        const std::u16string command = ExpandParameters(u"DEL %0", { QuoteParameter(line) });
        const SplitLine deletion = SplitRedirection(command);
        check(deletion.redirections.empty());
        const auto [deleteName, names] = SplitCommandName(deletion.command);
        check(deleteName == u"DEL");
        const std::vector<std::u16string> words = SplitWords(names);
        check(words.size() == 1 && words.front() == RemoveQuotes(line));
    }
}

}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // %NAME% reads the environment; a fixed one keeps runs repeatable.
    clearenv();
    setenv("FUZZ_VALUE", "a > b \"c\" %0", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (const char* codeSet : { "UTF-8", "CP932", "EUC-JP" }) {
        const std::optional<std::u16string> text = win32::FromCodeSet(bytes, codeSet);
        check(text.has_value());
        // What fits the code set exactly comes back unchanged from a round trip.
        if (win32::FitsCodeSetExactly(*text, codeSet))
            check(win32::FromCodeSet(win32::ToCodeSet(*text, codeSet).value(), codeSet) == *text);
        std::u16string_view rest = *text;
        while (!rest.empty()) {
            const std::size_t end = rest.find(u'\n');
            std::u16string_view line = rest.substr(0, end);
            rest = end == std::u16string_view::npos ? std::u16string_view() : rest.substr(end + 1);
            if (!line.empty() && line.back() == u'\r')
                line.remove_suffix(1);
            readLine(line);
        }
    }
    return 0;
}

/*
 * Takes command lines apart as plain text; the one thing consulted outside the arguments is the
 * environment. The interpreter quotes its parameters once with QuoteParameter, then sends each
 * line through ExpandParameters and SplitRedirection in that order, so a ">" that comes from a
 * variable's value counts as a redirection. Quotes stay in the command text until SplitWords or
 * RemoveQuotes drops them, because the steps between still need them to tell blanks that separate
 * from blanks inside a name.
 */
#include "cmd/CommandLine.h"

#include "win32/filename.h"

#include <cstdlib>

namespace cmd {

namespace {

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

bool IsSeparator(char16_t c)
{
    return IsBlank(c) || c == u',' || c == u';' || c == u'=' || c == u'&' || c == u'|' || c == u'<' || c == u'>'
        || c == u'(' || c == u')' || c == u'^';
}

// An unset variable, an empty name and a name that cannot be converted all give empty text.
std::u16string EnvironmentValue(std::u16string_view name)
{
    std::optional<std::string> bytes = win32::ToFileName(name);
    if (!bytes || bytes->empty())
        return {};
    const char* value = std::getenv(bytes->c_str());
    return value ? win32::FromFileName(value) : std::u16string();
}

}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

std::u16string_view Trim(std::u16string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Drops every quote, not just an outer pair.
std::u16string RemoveQuotes(std::u16string_view text)
{
    std::u16string result;
    for (char16_t c : text) {
        if (c != u'"')
            result += c;
    }
    return result;
}

// Letters outside ASCII stay as they are, so the result does not depend on the locale.
std::u16string ToUpperAscii(std::u16string_view text)
{
    std::u16string result(text);
    for (char16_t& c : result) {
        if (c >= u'a' && c <= u'z')
            c = char16_t(c - u'a' + u'A');
    }
    return result;
}

// Keeps a parameter with separators together as one word: a b becomes "a b". Quotes already inside
// are removed first, as they would end the added pair early.
std::u16string QuoteParameter(std::u16string_view parameter)
{
    for (char16_t c : parameter) {
        if (IsSeparator(c))
            return u"\"" + RemoveQuotes(parameter) + u"\"";
    }
    return std::u16string(parameter);
}

// One pass from left to right; inserted text is not expanded again. With x as parameter 1, "%10
// %%" gives "x0 %": a single digit counts, and a number without a parameter gives nothing.
std::u16string ExpandParameters(std::u16string_view line, const std::vector<std::u16string>& parameters)
{
    std::u16string result;
    result.reserve(line.size());
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] != u'%') {
            result += line[i];
            continue;
        }
        // A lone "%" at the end of the line vanishes.
        if (i + 1 == line.size())
            break;
        const char16_t next = line[i + 1];
        if (next == u'%') {
            result += u'%';
            ++i;
        } else if (IsDigit(next)) {
            const size_t index = size_t(next - u'0');
            if (index < parameters.size())
                result += parameters[index];
            ++i;
        } else {
            const size_t close = line.find(u'%', i + 1);
            // Without a closing "%" just the sign is dropped: "50% off" becomes "50 off".
            if (close == std::u16string_view::npos)
                continue;
            result += EnvironmentValue(line.substr(i + 1, close - i - 1));
            i = close;
        }
    }
    return result;
}

// For dir 2>err.txt >>"a b.txt" the command is dir, with err.txt for descriptor 2 and a b.txt to
// append to. Text after a target returns to the command.
SplitLine SplitRedirection(std::u16string_view line)
{
    SplitLine split;
    std::u16string command;
    bool quoted = false;
    for (size_t i = 0; i < line.size();) {
        if (line[i] == u'"')
            quoted = !quoted;
        if (quoted || line[i] != u'>') {
            command += line[i++];
            continue;
        }
        Redirection redirection;
        const size_t length = command.size();
        // The digit names a descriptor only as a word of its own: in "a2>f" the 2 belongs to the
        // command.
        if (length > 0 && (command[length - 1] == u'1' || command[length - 1] == u'2')
            && (length == 1 || IsBlank(command[length - 2]))) {
            redirection.fd = command[length - 1] - u'0';
            command.pop_back();
        }
        ++i;
        if (i < line.size() && line[i] == u'>') {
            redirection.append = true;
            ++i;
        }
        while (i < line.size() && IsBlank(line[i]))
            ++i;
        bool targetQuoted = false;
        for (; i < line.size(); ++i) {
            if (line[i] == u'"')
                targetQuoted = !targetQuoted;
            else if (!targetQuoted && (IsBlank(line[i]) || line[i] == u'>'))
                break;
            else
                redirection.target += line[i];
        }
        // An empty target is recorded too; whoever opens it has to reject it.
        split.redirections.push_back(std::move(redirection));
    }
    split.command = Trim(command);
    return split;
}

// Quotes may open in mid-word and are dropped: a" b"c is the one word a bc. A bare pair of quotes
// gives an empty word, which is why inWord is tracked apart from the text.
std::vector<std::u16string> SplitWords(std::u16string_view text)
{
    std::vector<std::u16string> words;
    std::u16string word;
    bool inWord = false;
    bool quoted = false;
    for (char16_t c : text) {
        if (c == u'"') {
            quoted = !quoted;
            inWord = true;
        } else if (IsBlank(c) && !quoted) {
            if (inWord)
                words.push_back(std::move(word));
            // Brings the moved-from string back to a known empty state.
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words.push_back(std::move(word));
    return words;
}

// Both parts are views into the caller's text, which must outlive them. The name keeps its quotes
// and ends at a blank only, so "cd.." is one name.
std::pair<std::u16string_view, std::u16string_view> SplitCommandName(std::u16string_view command)
{
    command = Trim(command);
    bool quoted = false;
    size_t end = 0;
    for (; end < command.size(); ++end) {
        if (command[end] == u'"')
            quoted = !quoted;
        else if (IsBlank(command[end]) && !quoted)
            break;
    }
    return { command.substr(0, end), Trim(command.substr(end)) };
}

// Accepts one leading quote, so an argument can be tested before its quotes are removed.
bool HasDriveLetter(std::u16string_view path)
{
    path = Trim(path);
    if (!path.empty() && path.front() == u'"')
        path.remove_prefix(1);
    return path.size() >= 2 && ((path[0] >= u'A' && path[0] <= u'Z') || (path[0] >= u'a' && path[0] <= u'z'))
        && path[1] == u':';
}

}

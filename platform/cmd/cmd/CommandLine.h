#pragma once
// How the interpreter reads one line of a script: parameter substitution, redirection and the
// splitting of a command into words, the classic way.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cmd {

// The longest line the interpreter runs, in UTF-16 units.
inline constexpr size_t MaxLineLength = 8191;

bool IsBlank(char16_t c);
std::u16string_view Trim(std::u16string_view text);
std::u16string RemoveQuotes(std::u16string_view text);
std::u16string ToUpperAscii(std::u16string_view text);

// A parameter as %0..%9 stand for it: in quotes when it holds a blank or another separator,
// so that it stays one word.
std::u16string QuoteParameter(std::u16string_view parameter);

// Replaces "%%" by "%", "%0".."%9" by the parameters (empty where there is none), "%NAME%"
// by the environment variable (empty where it is not set); any other "%" is dropped.
std::u16string ExpandParameters(std::u16string_view line, const std::vector<std::u16string>& parameters);

struct Redirection {
    int fd { 1 };
    bool append { false };
    std::u16string target;
};

struct SplitLine {
    std::u16string command;
    // In the order written; each target is opened in turn, and the last one for a descriptor
    // takes its output.
    std::vector<Redirection> redirections;
};

// Each ">" outside quotes starts a redirection; its target is the next word (double quotes
// group blanks into it and are removed), ended by a blank or by the next ">". The rest of the
// line, without the redirections, is the command. ">>" appends; "1>" and "2>" after a blank
// name the descriptor.
SplitLine SplitRedirection(std::u16string_view line);

// Words separated by blanks; double quotes group blanks into a word and are removed.
std::vector<std::u16string> SplitWords(std::u16string_view text);

// The first word of a command, as written (quotes kept), and the text after it.
std::pair<std::u16string_view, std::u16string_view> SplitCommandName(std::u16string_view command);

// "C:", "d:\\x": a name that starts with a drive, which this system does not have.
bool HasDriveLetter(std::u16string_view path);

}

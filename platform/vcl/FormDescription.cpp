/*
 * Reads the text description of a form into a tree of FormObject by recursive descent, in one pass
 * over the text. Document parses the root object, object calls itself for children and value for
 * the right side of a property, and the small scanning methods share one position and line
 * counter. Spaces are skipped before a token, but line ends only between statements, so a
 * statement stays on one line. The first error throws EReadError with the file name and line, and
 * no partial tree is returned.
 */
#include "vcl/FormDescription.h"
#include "vcl/SysUtils.h"

#include <cctype>

namespace vcl {

String DescriptionError(const String& fileName, int line, const String& what)
{
    String number;
    // The digits are ASCII, so widening each char to char16_t is exact.
    for (char digit : std::to_string(line))
        number += char16_t(digit);
    return fileName + u" の " + number + u" 行目: " + what;
}

namespace {

constexpr int MaxNesting = 100;

class Parser {
public:
    Parser(const std::string& text, const String& fileName)
        : m_text(text)
        , m_fileName(fileName)
    {
    }

    FormObject Document()
    {
        skipBlank();
        FormObject root = object();
        skipBlank();
        if (!atEnd())
            fail(u"記述の終わりの後に余分な文字があります");
        return root;
    }

private:
    [[noreturn]] void fail(const String& what) const { throw EReadError(DescriptionError(m_fileName, m_line, what)); }

    // At the end peek gives '\0', which matches no token, so callers can compare without a bounds
    // check. Loops that accept other characters test atEnd themselves.
    bool atEnd() const { return m_position >= m_text.size(); }
    char peek() const { return atEnd() ? '\0' : m_text[m_position]; }

    void skipSpaces()
    {
        while (!atEnd() && (peek() == ' ' || peek() == '\t' || peek() == '\r'))
            ++m_position;
    }

    // The only place that steps over '\n', and so the only one that counts lines; a method that
    // consumed a line break elsewhere would make the reported line numbers wrong.
    void skipBlank()
    {
        for (;;) {
            skipSpaces();
            if (peek() != '\n')
                return;
            ++m_position;
            ++m_line;
        }
    }

    // The cast is needed because the character functions are undefined for negative values, which
    // bytes of UTF-8 text can be where char is signed.
    static bool identifierStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
    static bool identifierPart(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

    // A property's name may be dotted ("Font.Name"); an object's and a class's are plain.
    enum class Dots { Refused, Allowed };
    String identifier(Dots dots = Dots::Refused)
    {
        skipSpaces();
        if (!identifierStart(peek()))
            fail(u"識別子が必要です");
        const std::size_t start = m_position;
        while (!atEnd() && (identifierPart(peek()) || (dots == Dots::Allowed && peek() == '.')))
            ++m_position;
        return FromUtf8(m_text.substr(start, m_position - start));
    }

    void expect(char c, const String& what)
    {
        skipSpaces();
        if (peek() != c)
            fail(what);
        ++m_position;
    }

    // Checks the line end without consuming it, leaving the count to skipBlank. The end of the
    // text also passes, so the last line needs no line break.
    void endOfLine()
    {
        skipSpaces();
        if (!atEnd() && peek() != '\n')
            fail(u"行の終わりに余分な文字があります");
    }

    // The root has depth 1, so 100 levels are accepted and the 101st fails before it recurses
    // further.
    FormObject object(int depth = 1)
    {
        // Each level of objects is a level of recursion here and when the form is built.
        if (depth > MaxNesting)
            fail(u"オブジェクトの入れ子が深すぎます");
        FormObject result;
        result.line = m_line;
        if (identifier() != u"object")
            fail(u"\"object\" が必要です");
        result.name = identifier();
        expect(':', u"\":\" が必要です");
        result.className = identifier();
        endOfLine();
        for (;;) {
            skipBlank();
            if (atEnd())
                fail(u"\"end\" がありません");
            // Whether a line is "end", a child or a property shows only after its first word. For
            // a child the position goes back to the mark, since object reads the keyword itself;
            // the line needs no reset because a word spans no line break.
            const std::size_t mark = m_position;
            const int line = m_line;
            // Dots are allowed here for property names, so "end.x" is read as one word and does
            // not close the object.
            const String word = identifier(Dots::Allowed);
            if (word == u"end") {
                endOfLine();
                return result;
            }
            if (word == u"object") {
                m_position = mark;
                result.children.push_back(object(depth + 1));
                continue;
            }
            FormProperty property { word, {}, line };
            expect('=', u"\"=\" が必要です");
            property.value = value();
            endOfLine();
            result.properties.push_back(std::move(property));
        }
    }

    FormValue value()
    {
        skipSpaces();
        FormValue result;
        const char c = peek();
        if (c == '-' || std::isdigit(static_cast<unsigned char>(c))) {
            result.kind = FormValue::Kind::Integer;
            result.integer = integer();
        } else if (c == '\'') {
            result.kind = FormValue::Kind::String;
            result.text = string();
        } else if (c == '[') {
            result.kind = FormValue::Kind::Set;
            ++m_position;
            skipSpaces();
            // "[]" is an empty set. After a comma another identifier is required, so "[a, b]"
            // gives two elements and "[a,]" fails.
            if (peek() == ']') {
                ++m_position;
                return result;
            }
            for (;;) {
                result.set.push_back(identifier());
                skipSpaces();
                if (peek() == ',') {
                    ++m_position;
                    continue;
                }
                expect(']', u"\"]\" が必要です");
                break;
            }
        } else if (identifierStart(c)) {
            result.kind = FormValue::Kind::Identifier;
            result.text = identifier(Dots::Allowed);
        } else {
            fail(u"値が必要です");
        }
        return result;
    }

    long long integer()
    {
        const bool negative = peek() == '-';
        if (negative)
            ++m_position;
        if (!std::isdigit(static_cast<unsigned char>(peek())))
            fail(u"数値が必要です");
        long long value = 0;
        while (std::isdigit(static_cast<unsigned char>(peek()))) {
            value = value * 10 + (peek() - '0');
            // Checked after each digit, so value is at most 2^40 before the next multiplication
            // and cannot overflow long long. The limit itself is accepted, with either sign.
            if (value > (1LL << 40))
                fail(u"数値が大きすぎます");
            ++m_position;
        }
        return negative ? -value : value;
    }

    // A string runs from its quote to the next; it holds no quote and no line break.
    String string()
    {
        ++m_position;
        const std::size_t start = m_position;
        // There is no escape for a quote: 'a''b' ends after a, and the caller's endOfLine then
        // rejects the rest.
        while (!atEnd() && peek() != '\'' && peek() != '\n')
            ++m_position;
        if (peek() != '\'')
            fail(u"文字列が閉じていません");
        const String result = FromUtf8(m_text.substr(start, m_position - start));
        ++m_position;
        return result;
    }

    // Held by reference, so the text must outlive the parser; ParseFormDescription uses a
    // temporary parser that ends within the call.
    const std::string& m_text;
    String m_fileName;
    std::size_t m_position { 0 };
    int m_line { 1 };
};

}

FormObject ParseFormDescription(const std::string& utf8Text, const String& fileName)
{
    return Parser(utf8Text, fileName).Document();
}

}

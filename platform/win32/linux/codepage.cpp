#include "win32/codepage.h"


#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr char16_t ReplacementCharacter = 0xFFFD;
constexpr const char* Utf16 = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";
constexpr const char* PlainLocaleCodeSet = "ANSI_X3.4-1968";

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

class IconvHandle {
public:
    IconvHandle(const std::string& to, const std::string& from)
        : m_to(to)
        , m_from(from)
        , m_handle(iconv_open(to.c_str(), from.c_str()))
    {
    }
    ~IconvHandle()
    {
        if (valid())
            iconv_close(m_handle);
    }
    IconvHandle(const IconvHandle&) = delete;
    IconvHandle& operator=(const IconvHandle&) = delete;

    bool valid() const { return m_handle != reinterpret_cast<iconv_t>(-1); }
    bool converts(const std::string& to, const std::string& from) const { return m_to == to && m_from == from; }
    iconv_t get() const { return m_handle; }
    void reset() const { iconv(m_handle, nullptr, nullptr, nullptr, nullptr); }

private:
    std::string m_to;
    std::string m_from;
    iconv_t m_handle;
};

// Converters are opened once for each pair of code sets a thread uses and kept, so that a
// caller converting line by line (the interpreter's listing) pays for the opening once.
class Converters {
public:
    const IconvHandle& Get(const std::string& to, const std::string& from)
    {
        for (const std::unique_ptr<IconvHandle>& handle : m_handles) {
            if (handle->converts(to, from)) {
                if (handle->valid())
                    handle->reset();
                return *handle;
            }
        }
        m_handles.push_back(std::make_unique<IconvHandle>(to, from));
        return *m_handles.back();
    }

private:
    std::vector<std::unique_ptr<IconvHandle>> m_handles;
};

thread_local Converters converters;

// The user's LC_CTYPE as a locale object of its own, so that the program's global locale
// stays as it is.
class UserCtype {
public:
    UserCtype()
        : m_locale(newlocale(LC_CTYPE_MASK, "", locale_t(nullptr)))
    {
    }
    ~UserCtype()
    {
        if (m_locale)
            freelocale(m_locale);
    }
    UserCtype(const UserCtype&) = delete;
    UserCtype& operator=(const UserCtype&) = delete;

    std::string codeSet() const { return m_locale ? nl_langinfo_l(CODESET, m_locale) : PlainLocaleCodeSet; }
    bool isPlain() const { return codeSet() == PlainLocaleCodeSet; }
    locale_t get() const { return m_locale; }

private:
    locale_t m_locale;
};

// What the conversions take from the user's LC_CTYPE, made again only when the environment
// names another one (LC_ALL, else LC_CTYPE, else LANG, as newlocale reads them): in practice
// once a process.
class CtypeState {
public:
    CtypeState() = default;
    CtypeState(const CtypeState&) = delete;
    CtypeState& operator=(const CtypeState&) = delete;
    ~CtypeState() { Forget(); }

    void Follow(const char* name)
    {
        if (m_made && m_name == name)
            return;
        Forget();
        m_name = name;
        m_made = true;
        UserCtype user;
        m_plain = !user.get() || user.isPlain();
        m_codeSet = m_plain ? std::string("UTF-8") : user.codeSet();
        // iconv's SHIFT_JIS reads 0x5C as "¥" and 0x7E as "‾", so a path written with "\" or "~"
        // would not read back the same. The Japanese code page of the classic system keeps ASCII.
        if (m_codeSet == "SHIFT_JIS" || m_codeSet == "SJIS")
            m_codeSet = "CP932";
    }

    const std::string& AnsiCodeSet() const { return m_codeSet; }

    // iconv's best fit ("//TRANSLIT") reads its tables from the calling thread's LC_CTYPE. The
    // user's own locale supplies them; the plain C locale has almost none, so C.UTF-8 stands in.
    locale_t Transliteration()
    {
        if (!m_transliteration) {
            m_transliteration = m_plain ? newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr))
                                        : newlocale(LC_CTYPE_MASK, "", locale_t(nullptr));
        }
        return m_transliteration;
    }

private:
    void Forget()
    {
        if (m_transliteration)
            freelocale(m_transliteration);
        m_transliteration = nullptr;
    }

    bool m_made { false };
    std::string m_name;
    bool m_plain { true };
    std::string m_codeSet;
    locale_t m_transliteration { nullptr };
};

thread_local CtypeState ctype;

CtypeState& UserCtypeState()
{
    const char* name = "";
    for (const char* variable : { "LC_ALL", "LC_CTYPE", "LANG" }) {
        const char* value = std::getenv(variable);
        if (value && *value) {
            name = value;
            break;
        }
    }
    ctype.Follow(name);
    return ctype;
}

// The user's transliteration tables for the calling thread while it lives.
class TransliterationScope {
public:
    TransliterationScope()
    {
        if (locale_t tables = UserCtypeState().Transliteration())
            m_previous = uselocale(tables);
    }
    ~TransliterationScope()
    {
        if (m_previous)
            uselocale(m_previous);
    }
    TransliterationScope(const TransliterationScope&) = delete;
    TransliterationScope& operator=(const TransliterationScope&) = delete;

private:
    locale_t m_previous { nullptr };
};

// Runs the whole input through one iconv call sequence, growing the output. Stops at the
// first input that does not convert; returns errno then, 0 when everything converted.
int ConvertRun(const IconvHandle& handle, const char*& in, size_t& inLeft, std::string& out)
{
    char buffer[4096];
    for (;;) {
        char* outPos = buffer;
        size_t outLeft = sizeof buffer;
        size_t result = iconv(handle.get(), const_cast<char**>(&in), &inLeft, &outPos, &outLeft);
        int error = result == size_t(-1) ? errno : 0;
        out.append(buffer, outPos - buffer);
        if (error == E2BIG)
            continue;
        if (error)
            return error;
        // Input is done: flush any shift state.
        outPos = buffer;
        outLeft = sizeof buffer;
        iconv(handle.get(), nullptr, nullptr, &outPos, &outLeft);
        out.append(buffer, outPos - buffer);
        return 0;
    }
}

std::optional<std::string> ConvertOneCharacter(const IconvHandle& handle, std::u16string_view character)
{
    handle.reset();
    const char* in = reinterpret_cast<const char*>(character.data());
    size_t inLeft = character.size() * sizeof(char16_t);
    std::string out;
    if (ConvertRun(handle, in, inLeft, out) != 0)
        return std::nullopt;
    return out;
}

size_t CharacterLength(std::u16string_view text, size_t position)
{
    if (IsHighSurrogate(text[position]) && position + 1 < text.size() && IsLowSurrogate(text[position + 1]))
        return 2;
    return 1;
}

bool IsLoneSurrogate(std::u16string_view character)
{
    return character.size() == 1 && (IsHighSurrogate(character[0]) || IsLowSurrogate(character[0]));
}

std::u16string DecodeUtf16(const std::string& bytes)
{
    std::u16string text(bytes.size() / sizeof(char16_t), u'\0');
    std::memcpy(text.data(), bytes.data(), text.size() * sizeof(char16_t));
    return text;
}

}

namespace win32 {

std::string AnsiCodeSet() { return UserCtypeState().AnsiCodeSet(); }

std::optional<std::string> ToCodeSet(std::u16string_view text, const std::string& codeSet)
{
    const IconvHandle& strict = converters.Get(codeSet, Utf16);
    if (!strict.valid())
        return std::nullopt;

    std::string out;
    out.reserve(text.size());
    const char* begin = reinterpret_cast<const char*>(text.data());
    const char* in = begin;
    size_t inLeft = text.size() * sizeof(char16_t);
    while (ConvertRun(strict, in, inLeft, out) != 0 && inLeft > 0) {
        // One character did not convert: its best fit, else the default character, and on.
        size_t position = (in - begin) / sizeof(char16_t);
        std::u16string_view character = text.substr(position, CharacterLength(text, position));
        std::optional<std::string> fit;
        const IconvHandle& bestFit = converters.Get(codeSet + "//TRANSLIT", Utf16);
        if (!bestFit.valid())
            return std::nullopt;
        if (!IsLoneSurrogate(character)) {
            const TransliterationScope tables;
            fit = ConvertOneCharacter(bestFit, character);
        }
        // With no table entry, iconv puts the locale's own "?" in; that is no fit either.
        if (!fit || fit->empty() || (*fit == "?" && character != u"?"))
            out += '?';
        else
            out += *fit;
        in += character.size() * sizeof(char16_t);
        inLeft -= character.size() * sizeof(char16_t);
        strict.reset();
    }
    return out;
}

std::optional<std::u16string> FromCodeSet(std::string_view bytes, const std::string& codeSet)
{
    const IconvHandle& handle = converters.Get(Utf16, codeSet);
    if (!handle.valid())
        return std::nullopt;
    std::string out;
    out.reserve(bytes.size() * 2);
    const char* in = bytes.data();
    size_t inLeft = bytes.size();
    while (ConvertRun(handle, in, inLeft, out) != 0 && inLeft > 0) {
        // An invalid or cut-off sequence: one replacement character per byte, then go on.
        char16_t replacement = ReplacementCharacter;
        out.append(reinterpret_cast<const char*>(&replacement), sizeof replacement);
        ++in;
        --inLeft;
        handle.reset();
    }
    return DecodeUtf16(out);
}

bool FitsCodeSetExactly(std::u16string_view text, const std::string& codeSet)
{
    for (size_t position = 0; position < text.size(); position += CharacterLength(text, position)) {
        if (IsLoneSurrogate(text.substr(position, CharacterLength(text, position))))
            return false;
    }
    const IconvHandle& strict = converters.Get(codeSet, Utf16);
    if (!strict.valid())
        return false;
    const char* in = reinterpret_cast<const char*>(text.data());
    size_t inLeft = text.size() * sizeof(char16_t);
    std::string bytes;
    if (ConvertRun(strict, in, inLeft, bytes) != 0)
        return false;
    const IconvHandle& back = converters.Get(Utf16, codeSet);
    if (!back.valid())
        return false;
    in = bytes.data();
    inLeft = bytes.size();
    std::string wide;
    if (ConvertRun(back, in, inLeft, wide) != 0)
        return false;
    return DecodeUtf16(wide) == text;
}

std::string ToAnsi(std::u16string_view text)
{
    if (auto bytes = ToCodeSet(text, AnsiCodeSet()))
        return std::move(*bytes);
    return ToCodeSet(text, "UTF-8").value_or(std::string());
}

std::u16string FromAnsi(std::string_view bytes)
{
    if (auto text = FromCodeSet(bytes, AnsiCodeSet()))
        return std::move(*text);
    return FromCodeSet(bytes, "UTF-8").value_or(std::u16string());
}

bool FitsAnsiExactly(std::u16string_view text)
{
    return FitsCodeSetExactly(text, AnsiCodeSet());
}

}

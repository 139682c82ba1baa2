/*
 * Converts file names between POSIX bytes and UTF-16 so that names which are not valid UTF-8
 * survive the round trip. FromFileName turns each invalid byte into a lone low surrogate, and
 * ToFileName turns it back, refusing text that would not return unchanged. ExecutablePath and
 * CurrentDirectory read paths from the system into growing buffers and pass them through the same
 * decoding.
 */
#include "win32/filename.h"

#include "win32/error.h"

#include <cerrno>
#include <unistd.h>

namespace {

// The range maps one to one onto the bytes 0x80 to 0xFF. Valid UTF-8 never decodes to a surrogate,
// so an escape cannot be confused with a real character.
constexpr char16_t FirstByteEscape = 0xDC80;
constexpr char16_t LastByteEscape = 0xDCFF;

bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Does no checking, so callers must keep surrogates out. U+3042 becomes E3 81 82.
void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

void AppendUtf16(std::u16string& out, char32_t c)
{
    if (c < 0x10000) {
        out += char16_t(c);
    } else {
        // U+1F600 leaves 0xF600: the upper ten bits, 0x3D, give D83D and the lower ten, 0x200,
        // give DE00.
        c -= 0x10000;
        out += char16_t(0xD800 + (c >> 10));
        out += char16_t(0xDC00 + (c & 0x3FF));
    }
}

// The length of the valid UTF-8 sequence at the start of bytes, or 0. Overlong forms,
// surrogates and code points beyond U+10FFFF are not valid.
size_t ValidSequence(std::string_view bytes, char32_t& decoded)
{
    // char may be signed, so without the cast a byte such as 0xE3 could compare as negative. bytes
    // must not be empty, as the first one is read unconditionally.
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(0);
    size_t length = 0;
    char32_t c = 0;
    // The smallest code point that needs this length. E0 80 80 decodes to 0, below 0x800, and is
    // rejected as overlong.
    char32_t minimum = 0;
    if (lead < 0x80) {
        decoded = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        c = lead & 0x1F;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        c = lead & 0x0F;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        c = lead & 0x07;
        minimum = 0x10000;
    } else {
        return 0;
    }
    if (bytes.size() < length)
        return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (byte(i) & 0x3F);
    }
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    decoded = c;
    return length;
}

}

namespace win32 {

std::u16string FromFileName(std::string_view bytes)
{
    std::u16string name;
    name.reserve(bytes.size());
    while (!bytes.empty()) {
        char32_t c = 0;
        size_t length = ValidSequence(bytes, c);
        if (length == 0) {
            // Bytes below 0x80 are always valid, so the difference is never negative; 0xFF becomes
            // U+DCFF. Only one byte is consumed, so decoding can pick up again at the next.
            name += char16_t(FirstByteEscape + (static_cast<unsigned char>(bytes[0]) - 0x80));
            length = 1;
        } else {
            AppendUtf16(name, c);
        }
        bytes.remove_prefix(length);
    }
    return name;
}

std::optional<std::string> ToFileName(std::u16string_view name)
{
    std::string bytes;
    // Three bytes per unit is the most needed: a surrogate pair takes four bytes for its two
    // units.
    bytes.reserve(name.size() * 3);
    bool escaped = false;
    for (size_t i = 0; i < name.size(); ++i) {
        const char32_t unit = name[i];
        // POSIX calls would end the path at a zero, so the name would silently refer to another
        // file.
        if (unit == 0)
            return std::nullopt;
        if (IsHighSurrogate(unit)) {
            if (i + 1 == name.size() || !IsLowSurrogate(name[i + 1]))
                return std::nullopt;
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            AppendUtf8(bytes, 0x10000 + ((unit - 0xD800) << 10) + (name[i + 1] - 0xDC00));
            ++i;
        } else if (IsLowSurrogate(unit)) {
            if (unit < FirstByteEscape || unit > LastByteEscape)
                return std::nullopt;
            bytes += char(0x80 + (unit - FirstByteEscape));
            escaped = true;
        } else {
            AppendUtf8(bytes, unit);
        }
    }
    // NOTE: Escapes side by side can spell valid UTF-8 (U+DCC3 U+DCA9 is "é"); such a text
    // would name the same file as another text, so it names none.
    if (escaped && FromFileName(bytes) != name)
        return std::nullopt;
    return bytes;
}

std::u16string ExecutablePath()
{
    std::string path(256, '\0');
    for (;;) {
        const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
        if (length < 0) {
            SetLastError(ErrorFromErrno(errno));
            return {};
        }
        // readlink cuts a long path without an error and adds no terminator. A completely filled
        // buffer may therefore hold a cut path, and is doubled and read again.
        if (size_t(length) < path.size()) {
            path.resize(size_t(length));
            return FromFileName(path);
        }
        path.resize(path.size() * 2);
    }
}

std::u16string CurrentDirectory()
{
    std::string path(1024, '\0');
    while (!getcwd(path.data(), path.size())) {
        // ERANGE means only that the buffer is too small; other errors end the search with an
        // empty result.
        if (errno != ERANGE) {
            SetLastError(ErrorFromErrno(errno));
            return {};
        }
        path.resize(path.size() * 2);
    }
    // getcwd ends the path with a zero, and the unused rest of the buffer must go before decoding.
    path.resize(path.find('\0'));
    return FromFileName(path);
}

}

/*
 * Turns a LOGFONTW record into a Qt font with its measurements, so that measuring and drawing work
 * from the same figures. ResolveFont hands the face name to ResolveFaceName, which swaps classic
 * names for local ones and lets fontconfig pick an installed family. Both steps keep their answers
 * in process-wide caches that nothing here empties, so a font installed later is not noticed for
 * names already looked up. TextWidth then measures strings with a resolved font.
 */
#include "win32/font.h"

#include "win32/qt.h"

#include <QFontMetrics>
#include <QFontMetricsF>

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <unordered_map>

namespace {

// Returns the family fontconfig would really use, or the requested name unchanged when it finds no
// match.
QString fontconfigFamily(const QString& family, bool japanese)
{
    FcPattern* pattern = FcPatternCreate();
    const QByteArray name = family.toUtf8();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.constData()));
    if (japanese) {
        FcLangSet* languages = FcLangSetCreate();
        FcLangSetAdd(languages, reinterpret_cast<const FcChar8*>("ja"));
        FcPatternAddLangSet(pattern, FC_LANG, languages);
        // The pattern holds its own copy of the language set, so this one is released at once.
        FcLangSetDestroy(languages);
    }
    // Both substitutions must come before FcFontMatch: they add the configured aliases and the
    // default values that the match relies on.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    QString resolved = family;
    FcChar8* matched = nullptr;
    // The matched string belongs to the match pattern, so it is copied into a QString before that
    // pattern is destroyed.
    if (match && FcPatternGetString(match, FC_FAMILY, 0, &matched) == FcResultMatch)
        resolved = QString::fromUtf8(reinterpret_cast<const char*>(matched));
    if (match)
        FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return resolved;
}

std::map<std::pair<std::u16string, BYTE>, QString> faceCache;
std::unordered_map<std::string, win32::ResolvedFont> fontCache;

}

namespace win32 {

QString ResolveFaceName(std::u16string_view faceName, BYTE charSet)
{
    // The character set is part of the key because SHIFTJIS_CHARSET asks fontconfig for Japanese
    // coverage, so one face name can lead to two families.
    const auto key = std::make_pair(std::u16string(faceName), charSet);
    if (auto found = faceCache.find(key); found != faceCache.end())
        return found->second;

    struct Substitute {
        std::u16string_view classic;
        const char* here;
    };
    // The faces the classic system's forms name, and what stands for them here. An empty
    // entry is the system's default sans face.
    static constexpr Substitute substitutes[] = {
        { u"ＭＳ Ｐゴシック", "IPAPGothic" },
        { u"ＭＳ ゴシック", "IPAGothic" },
        { u"ＭＳ Ｐ明朝", "IPAPMincho" },
        { u"ＭＳ 明朝", "IPAMincho" },
        { u"MS Shell Dlg 2", "" },
        { u"MS Shell Dlg", "" },
        { u"MS Sans Serif", "" },
        { u"Tahoma", "" },
    };
    QString family = ToQString(faceName);
    for (const auto& substitute : substitutes) {
        if (substitute.classic == faceName) {
            family = QString::fromUtf8(substitute.here);
            break;
        }
    }
    // Catches an empty table entry and an empty face name alike.
    if (family.isEmpty())
        family = QStringLiteral("sans-serif");
    const QString resolved = fontconfigFamily(family, charSet == SHIFTJIS_CHARSET);
    faceCache.emplace(key, resolved);
    return resolved;
}

const ResolvedFont& ResolveFont(const LOGFONTW& font)
{
    // The key is the record's raw bytes, so two records share an entry only when every byte
    // agrees, including those after the face name's terminator.
    std::string key(reinterpret_cast<const char*>(&font), sizeof font);
    if (auto found = fontCache.find(key); found != fontCache.end())
        return found->second;

    std::u16string_view face(font.lfFaceName, std::char_traits<char16_t>::length(font.lfFaceName));
    if (face.size() > LF_FACESIZE)
        face = face.substr(0, LF_FACESIZE);
    QFont qfont(ResolveFaceName(face, font.lfCharSet));
    qfont.setHintingPreference(QFont::PreferNoHinting);
    qfont.setStyleStrategy(QFont::PreferOutline);
    // Weights collapse to two: 500 gives Normal, 600 and 700 give Bold.
    qfont.setWeight(font.lfWeight >= 600 ? QFont::Bold : QFont::Normal);
    qfont.setItalic(font.lfItalic != 0);
    qfont.setUnderline(font.lfUnderline != 0);
    qfont.setStrikeOut(font.lfStrikeOut != 0);
    // The character (em) height; a record without one gets the system's 12 pixels.
    int pixels = 12;
    // A height of -16 gives 16 pixels, while zero and positive heights keep 12. The lowest LONG
    // has no positive counterpart, so it is replaced before negation and then clamped to 4096.
    if (font.lfHeight < 0)
        pixels = font.lfHeight == std::numeric_limits<LONG>::min() ? std::numeric_limits<int>::max() : -font.lfHeight;
    qfont.setPixelSize(std::clamp(pixels, 1, 4096));

    ResolvedFont resolved;
    resolved.font = qfont;
    const QFontMetrics metrics(qfont);
    resolved.ascent = metrics.ascent();
    resolved.descent = metrics.descent();
    resolved.averageCharWidth = metrics.averageCharWidth();
    // A requested width becomes a horizontal stretch: lfWidth 6 on a font whose natural average is
    // 8 gives a scale of 0.75.
    if (font.lfWidth != 0) {
        const double natural = QFontMetricsF(qfont).averageCharWidth();
        if (natural > 0)
            resolved.horizontalScale = std::abs(double(font.lfWidth)) / natural;
        resolved.averageCharWidth = std::abs(font.lfWidth);
    }
    // The reference stays good as the cache grows, since an unordered_map does not move its
    // elements when it rehashes.
    return fontCache.emplace(std::move(key), resolved).first->second;
}

LONG TextWidth(const ResolvedFont& resolved, const std::u16string& text)
{
    const QFontMetricsF metrics(resolved.font);
    // Rounded once, after scaling: an advance of 40.5 at scale 0.75 is 30.375, which gives 30.
    return LONG(std::lround(metrics.horizontalAdvance(ToQString(text)) * resolved.horizontalScale));
}

}

/*
 * Keeps lines of text in order and writes them to a file as one ANSI text. Both ways of saving
 * build the whole text first and share one routine, differing only in the writing mode; that
 * routine turns each reported fault into an exception.
 */
#include "vcl/TStringList.h"

#include "vcl/SysUtils.h"

#include "win32/codepage.h"
#include "win32/file.h"

namespace vcl {

namespace {

EFCreateError NotCreated(const String& shownPath, const String& reason)
{
    return EFCreateError(u"ファイル \"" + shownPath + u"\" を作成できません。" + reason);
}

// The text in the ANSI code page, as the whole content of the file.
void Save(const String& text, const String& fileName, win32::FileWriting how)
{
    // The full path serves the error messages; the writing itself uses the name as given.
    const String shownPath = win32::FullPathName(fileName);
    const win32::FileWriteResult result = win32::WriteWholeFile(fileName, win32::ToAnsi(text), how);
    switch (result.fault) {
    case win32::FileWriteFault::None: return;
    case win32::FileWriteFault::NotCreated: throw NotCreated(shownPath, SysErrorMessage(result.error));
    case win32::FileWriteFault::SymbolicLink: throw NotCreated(shownPath, u"シンボリック リンクです");
    case win32::FileWriteFault::NotRegular: throw NotCreated(shownPath, u"通常のファイルではありません (FIFO やデバイスなど)");
    case win32::FileWriteFault::SecondName: throw NotCreated(shownPath, u"ほかの名前 (ハード リンク) も持つファイルです");
    case win32::FileWriteFault::NotWritten:
        throw EWriteError(u"ファイル \"" + shownPath + u"\" への書き込みでエラーが発生しました。" + SysErrorMessage(result.error));
    }
}

}

int TStringList::Add(const String& line)
{
    m_lines.push_back(line);
    // The zero-based index of the new line: the first one added gives 0.
    return Count() - 1;
}

String TStringList::Text() const
{
    String text;
    // The last line gets its line end too, and an empty list gives an empty text.
    for (const String& line : m_lines)
        text += line + u"\r\n";
    return text;
}

void TStringList::SaveToFile(const String& fileName) const { Save(Text(), fileName, win32::FileWriting::IntoTheFileThere); }

void TStringList::SaveToNewFile(const String& fileName) const { Save(Text(), fileName, win32::FileWriting::MadeAnew); }

}

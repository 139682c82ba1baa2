#pragma once
// The errors of TStringList::SaveToFile, worded the same on every system; each backend
// decides which one applies.

#include "vcl/Exception.h"
#include "vcl/SysUtils.h"

#include <utility>

namespace vcl {

class SaveErrors {
public:
    explicit SaveErrors(String shownPath)
        : m_shownPath(std::move(shownPath))
    {
    }

    // The file cannot be created or opened for the system's reason.
    EFCreateError Create(unsigned long error) const { return NotCreated(SysErrorMessage(error)); }
    // The entry at the name is not a plain file of one name, so it is not written.
    EFCreateError SymbolicLink() const { return NotCreated(u"シンボリック リンクです"); }
    EFCreateError NotRegular() const { return NotCreated(u"通常のファイルではありません (FIFO やデバイスなど)"); }
    EFCreateError SecondName() const { return NotCreated(u"ほかの名前 (ハード リンク) も持つファイルです"); }
    // Not all of the text could be written.
    EWriteError Write(unsigned long error) const
    {
        return EWriteError(u"ファイル \"" + m_shownPath + u"\" への書き込みでエラーが発生しました。" + SysErrorMessage(error));
    }

private:
    EFCreateError NotCreated(const String& reason) const
    {
        return EFCreateError(u"ファイル \"" + m_shownPath + u"\" を作成できません。" + reason);
    }

    String m_shownPath;
};

}

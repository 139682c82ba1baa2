/*
 * Checks how a form is built from its textual description. TSampleForm declares the fields and the
 * handler that the description may name, and its Read hands them to ReadDescriptionText together
 * with the text. The valid description is read once as it stands; the error table mostly changes
 * one spot in it with replaced and collects the message through readError. The expected messages
 * carry line numbers, so moving a line in valid shifts them.
 */
#include "vcl/TButton.h"
#include "vcl/TForm.h"
#include "vcl/TImage.h"

#include <gtest/gtest.h>

using namespace vcl;

namespace {

class TSampleForm : public TForm {
public:
    // Null until Read binds it to the object of the same name in the description.
    TButton* Button1 { nullptr };
    TImage* Image1 { nullptr };
    int clicks { 0 };

    explicit TSampleForm(TComponent* owner)
        : TForm(owner)
    {
    }

    void Button1Click(TObject*) { ++clicks; }

    void Read(const std::string& text)
    {
        // These names are matched against the object names and event values in the text. A field
        // listed here without its object in the text is an error too.
        ReadDescriptionText(u"TSampleForm", u"Sample.dfm", text, { Field(u"Button1", Button1), Field(u"Image1", Image1) },
            { Handler(u"Button1Click", this, &TSampleForm::Button1Click) });
    }
};

const std::string valid = R"(object Sample: TSampleForm
  Caption = 'Sample あ'
  ClientWidth = 300
  ClientHeight = 200
  Color = clBtnFace
  object Button1: TButton
    Left = 10
    Top = 20
    Width = 75
    Height = 25
    Caption = '作成'
    OnClick = Button1Click
  end
  object Image1: TImage
    Stretch = True
  end
end
)";

// Only EReadError is turned into a message; another exception type escapes and fails the test. The
// text in brackets stands for a successful read.
String readError(const std::string& text)
{
    TSampleForm form(nullptr);
    try {
        form.Read(text);
    } catch (const EReadError& error) {
        return error.Message();
    }
    return u"(no error)";
}

std::string replaced(const std::string& from, const std::string& to)
{
    std::string text = valid;
    // Only the first occurrence changes. If from does not occur in valid, find gives npos and
    // replace throws std::out_of_range, so an outdated row cannot pass unnoticed.
    text.replace(text.find(from), from.size(), to);
    return text;
}

}

TEST(FormDescription, BuildsTheControlsAndBindsFieldsAndHandlers)
{
    TSampleForm form(nullptr);
    form.Read(valid);
    EXPECT_EQ(form.Caption(), u"Sample あ");
    EXPECT_EQ(form.ClientWidth(), 300);
    ASSERT_NE(form.Button1, nullptr);
    ASSERT_NE(form.Image1, nullptr);
    EXPECT_EQ(form.Button1->Caption(), u"作成");
    EXPECT_EQ(form.Button1->Left(), 10);
    EXPECT_EQ(form.Button1->Parent(), &form);
    EXPECT_TRUE(form.Image1->Stretch());
    form.Button1->Click();
    EXPECT_EQ(form.clicks, 1);
}

TEST(FormDescription, EveryErrorNamesTheFileAndLine)
{
    struct Row {
        const char* name;
        std::string text;
        String expected;
    };
    const Row rows[] = {
        { "unknown class", replaced("TImage", "TGauge"), u"Sample.dfm の 14 行目: クラス TGauge はありません" },
        { "unknown property", replaced("Stretch = True", "Strech = True"),
            u"Sample.dfm の 15 行目: TImage にプロパティ Strech はありません" },
        { "unknown handler", replaced("OnClick = Button1Click", "OnClick = Button9Click"),
            u"Sample.dfm の 12 行目: イベント ハンドラ Button9Click はありません" },
        { "unknown event", replaced("OnClick = Button1Click", "OnHover = Button1Click"),
            u"Sample.dfm の 12 行目: TButton にイベント OnHover はありません" },
        { "value of the wrong kind", replaced("Left = 10", "Left = 'ten'"),
            u"Sample.dfm の 7 行目: プロパティ Left の値が正しくありません" },
        { "field of another class", replaced("Image1: TImage", "Image1: TButton"),
            u"Sample.dfm の 14 行目: Image1 のクラス TButton はフィールドの型と違います" },
        { "missing field", replaced("object Image1: TImage\n    Stretch = True\n  end\n", ""),
            u"Sample.dfm の 1 行目: フィールド Image1 が記述にありません" },
        { "root of another class", replaced("TSampleForm", "TOtherForm"),
            u"Sample.dfm の 1 行目: クラス TOtherForm はこのフォームのものではありません" },
        { "unterminated string", replaced("'作成'", "'作成"), u"Sample.dfm の 11 行目: 文字列が閉じていません" },
        { "missing end", valid.substr(0, valid.rfind("end")), u"Sample.dfm の 17 行目: \"end\" がありません" },
        { "junk after a value", replaced("Top = 20", "Top = 20 30"), u"Sample.dfm の 8 行目: 行の終わりに余分な文字があります" },
        { "unsupported scaling", replaced("ClientWidth = 300", "Scaled = True"),
            u"Sample.dfm の 3 行目: Scaled = True には対応していません" },
    };
    for (const auto& row : rows)
        EXPECT_EQ(readError(row.text), row.expected) << row.name;
}

TEST(FormDescription, MalformedBytesNeverCrash)
{
    // The number does not fit in 64 bits. The three null bytes need an explicit length, as a
    // literal alone would end at the first of them.
    const std::string inputs[] = { "", "object", "object A: TSampleForm", std::string("object A: TSampleForm\n  Caption = '\xff\xfe'\nend\n"),
        std::string(100000, '['), "object A: TSampleForm\n  Left = 99999999999999999999\nend\n", std::string("\0\0\0", 3) };
    for (const auto& input : inputs)
        EXPECT_NE(readError(input), u"(no error)");
}

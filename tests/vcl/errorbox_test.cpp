/*
 * Checks how a failure reaches the user: ErrorBoxText picks and punctuates the message,
 * ApplicationTitle makes the caption from the program's path, and HandleException and Dispatch
 * show an error in a box. The text and title tests are plain tables. The box tests put up a
 * MessageBoxWatcher before they cause the error, then read what it recorded through Seen.
 */
#include "message_box_watcher.h"

#include "vcl/Exception.h"
#include "vcl/TApplication.h"
#include "vcl/testing.h"

#include <gtest/gtest.h>

using namespace vcl;

namespace {

std::exception_ptr wrapped(const String& outer, const String& inner)
{
    try {
        try {
            throw Exception(inner);
        } catch (...) {
            // throw_with_nested has to run inside the handler, where it captures the exception in
            // flight and attaches it to the outer one.
            std::throw_with_nested(Exception(outer));
        }
    } catch (...) {
        return std::current_exception();
    }
}

std::exception_ptr plain(const String& message) { return std::make_exception_ptr(Exception(message)); }

}

TEST(ErrorBoxText, InnermostMessageAndTheFullStopRule)
{
    struct Row {
        const char* name;
        std::exception_ptr error;
        String expected;
    };
    // The added full stop depends on the last character. Those tried below its code, ")" (0x29)
    // and "-" (0x2D), get none, nor does a full stop itself; "/" (0x2F), just above it, and
    // letters do. The ideographic stop gets one too.
    const Row rows[] = {
        { "plain", plain(u"ファイルを作成できません"), u"ファイルを作成できません." },
        { "ends in ideographic full stop", plain(u"作成できません。"), u"作成できません。." },
        { "ends in full stop", plain(u"Cannot create."), u"Cannot create." },
        { "ends in parenthesis", plain(u"Cannot create (5)"), u"Cannot create (5)" },
        { "ends in minus", plain(u"a-"), u"a-" },
        { "ends in slash", plain(u"a/"), u"a/." },
        { "empty", plain(u""), u"" },
        { "innermost wins", wrapped(u"outer", u"inner"), u"inner." },
        { "outer when innermost is empty", wrapped(u"outer", u""), u"outer." },
        { "standard exception", std::make_exception_ptr(std::runtime_error("disk gone")), u"disk gone." },
    };
    for (const auto& row : rows)
        EXPECT_EQ(ErrorBoxText(row.error), row.expected) << row.name;
}

TEST(ApplicationTitle, FileNameBeforeTheFirstDotWithTheRestInLowerCase)
{
    struct Row {
        String exeName, title;
    };
    // Dots in directory names do not count: /a.b/Quill.Mark.exe gives Quill. The first letter
    // keeps its case and the others are lowered, beyond ASCII too.
    const Row rows[] = {
        { u"/usr/bin/Quillmark", u"Quillmark" },
        { u"/opt/x/TARNWICK.EXE", u"Tarnwick" },
        { u"/a.b/Quill.Mark.exe", u"Quill" },
        { u"/a.b/quill.mark.exe", u"quill" },
        { u"/x/ÄBC", u"Äbc" },
        { u"/x/.hidden", u"" },
        { u"/x/z", u"z" },
    };
    for (const auto& row : rows)
        EXPECT_EQ(ApplicationTitle(row.exeName), row.title);
    // A path that could not be read leaves the name the program was started under.
    EXPECT_EQ(ApplicationTitle(u""), u"vcl_errorbox_test");
}

TEST(ErrorBox, WithoutAReadablePathTheCaptionIsStillTheProgramsName)
{
    vcl::testing::SetExeName(u"");
    MessageBoxWatcher watcher;
    Application->Dispatch([] { throw Exception(u"パスを読み取れません"); });
    // Undone before the ASSERT, which returns from the test on failure and would leave the empty
    // path to later tests.
    vcl::testing::SetExeName(std::nullopt);
    ASSERT_EQ(watcher.Seen().size(), 1u);
    EXPECT_EQ(watcher.Seen()[0].title, QStringLiteral("vcl_errorbox_test"));
}

TEST(ErrorBox, ShowsAStopBoxWithOkCaptionedWithTheTitle)
{
    MessageBoxWatcher watcher;
    Application->HandleException(wrapped(u"outer", u"読めません"));
    // Dispatch does not let the handler's exception out; it ends in a second box.
    Application->Dispatch([] { throw Exception(u"ハンドラの失敗"); });

    ASSERT_EQ(watcher.Seen().size(), 2u);
    const auto& first = watcher.Seen()[0];
    EXPECT_EQ(first.text, QStringLiteral("読めません."));
    EXPECT_EQ(first.title, ToQString(Application->Title()));
    EXPECT_EQ(first.icon, QMessageBox::Critical);
    EXPECT_EQ(first.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_TRUE(first.applicationModal);
    EXPECT_EQ(watcher.Seen()[1].text, QStringLiteral("ハンドラの失敗."));
}

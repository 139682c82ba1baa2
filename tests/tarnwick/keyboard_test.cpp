/*
 * Works the window by keyboard alone: a key on the button starts the batch, and Enter answers the
 * box that follows. The fixture shows and activates the window first, because key presses need a
 * focused widget to go to. EnterAnswersMessageBoxes is set up before each key press, so that it is
 * there when the box opens. The last test uses no fixture, since it only reads the button's name
 * and role and runs nothing.
 */
#include "Unit1.h"
#include "keyboard.h"
#include "scratch_dir.h"

#include "vcl/SysUtils.h"
#include "vcl/TApplication.h"
#include "vcl/testing.h"

#include "linux/ControlWindow.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace vcl;
namespace fs = std::filesystem;

namespace {

// The window shown and active, its program directory in a scratch folder, and a stand-in for
// Quillmark on PATH that ends at once.
class TarnwickKeyboard : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(m_program);
        fs::create_directories(m_tools);
        WriteBytes(m_tools / "Quillmark", "#!/bin/sh\nexit 0\n");
        fs::permissions(m_tools / "Quillmark", fs::perms::owner_all);
        m_path = std::getenv("PATH");
        setenv("PATH", (m_tools.string() + ":" + m_path).c_str(), 1);
        vcl::testing::SetExeName(FromUtf8((m_program / "Tarnwick").string()));
        m_form.Show();
        // A window that does not become active ends the test here, before a key is sent to
        // nowhere.
        ASSERT_TRUE(ActivateWindow(vcl::WidgetOf(m_form)));
    }

    void TearDown() override
    {
        vcl::testing::SetExeName(std::nullopt);
        setenv("PATH", m_path.c_str(), 1);
    }

    ScratchDir m_scratch;
    fs::path m_program { m_scratch.Path() / "bin" };
    fs::path m_tools { m_scratch.Path() / "tools" };
    std::string m_path;
    // Declared last, so it is destroyed before the scratch folder. It is built before SetUp sets
    // the executable name and PATH.
    TForm1 m_form { nullptr };
};

}

TEST_F(TarnwickKeyboard, SpaceOrEnterOnTheButtonRunsTheBatchAndEnterClosesTheCompletionBox)
{
    // Both keys are meant for the button, so it must hold the focus without a click or a Tab.
    ASSERT_EQ(QApplication::focusWidget(), vcl::WidgetOf(*m_form.Button1));
    struct Row {
        const char* name;
        Qt::Key key;
    };
    for (const Row& row : { Row { "Space", Qt::Key_Space }, Row { "Enter", Qt::Key_Return } }) {
        SCOPED_TRACE(row.name);
        // Removes the listing of the row before, so that the one found below was made by this key.
        fs::remove(m_program / "TestDir.TXT");
        EnterAnswersMessageBoxes answer;
        PressKey(row.key);
        // An answered box may still be closing, so the wait also asks that no modal window is
        // left.
        ASSERT_TRUE(WaitUntil([&] { return !answer.Answered().empty() && !QApplication::activeModalWidget(); }, 20000));
        ASSERT_EQ(answer.Answered().size(), 1u);
        EXPECT_EQ(answer.Answered()[0].text, QStringLiteral("終了しました"));
        EXPECT_TRUE(answer.Answered()[0].closedByEnter);
        EXPECT_TRUE(fs::exists(m_program / "TestDir.TXT"));
        EXPECT_TRUE(m_form.Enabled());
        // Waited for, as the focus may return a moment after the box has closed. The next row
        // depends on it.
        EXPECT_TRUE(WaitUntil([&] { return QApplication::focusWidget() == vcl::WidgetOf(*m_form.Button1); }))
            << "the focus comes back to the button";
    }
}

TEST_F(TarnwickKeyboard, EnterClosesTheErrorBox)
{
    // A folder where the script should go: the script cannot be written.
    fs::create_directory(m_program / "Testbat.BAT");
    EnterAnswersMessageBoxes answer;
    PressKey(Qt::Key_Space);
    // No wait is needed here: the box opens and is answered before PressKey returns.
    ASSERT_EQ(answer.Answered().size(), 1u);
    EXPECT_EQ(answer.Answered()[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(answer.Answered()[0].text.contains(QStringLiteral("Testbat.BAT"))) << qPrintable(answer.Answered()[0].text);
    EXPECT_TRUE(answer.Answered()[0].closedByEnter);
    EXPECT_TRUE(m_form.Enabled());
}

// Named for assistive technology once the window is shown; until then the toolkit is told
// nothing to announce, while the program reads its caption all along.
TEST(TarnwickAccess, TheButtonIsNamedByItsCaption)
{
    TForm1 form(nullptr);
    EXPECT_EQ(form.Button1->Caption(), u"バッチ処理");
    form.Show();
    EXPECT_EQ(form.Button1->Caption(), u"バッチ処理");
    EXPECT_EQ(AccessibleName(vcl::WidgetOf(*form.Button1)), QStringLiteral("バッチ処理"));
    // The role is checked along with the name, since a screen reader announces both.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(vcl::WidgetOf(*form.Button1))->role(), QAccessible::Button);
}

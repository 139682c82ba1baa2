/*
 * Presses keys on Quillmark's form inside the test process and checks where the focus goes, what
 * the focused button does, and how the form recovers from an error box. The fixture shows and
 * activates a form first, because keys go to the focused widget of the active window. Results are
 * read from Image1: a graphic means that Button1 ran, the enlarged size that Button2 did. The last
 * test checks the buttons' accessible names without the fixture.
 */
#include "QuillmarkUnit.h"
#include "keyboard.h"

#include "vcl/TApplication.h"

#include "linux/ControlWindow.h"

#include "win32/qt.h"
#include "win32/testing.h"

#include <QPushButton>

#include <gtest/gtest.h>

using namespace vcl;

namespace {

class QuillmarkKeyboard : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_form.Show();
        ASSERT_TRUE(ActivateWindow(vcl::WidgetOf(m_form)));
    }

    QWidget* create() const { return vcl::WidgetOf(*m_form.Button1); }
    QWidget* enlarge() const { return vcl::WidgetOf(*m_form.Button2); }
    bool pictureShown() const { return m_form.Image1->Picture()->Graphic() != nullptr; }
    bool enlarged() const { return m_form.Image1->Width() == 230 && m_form.Image1->Height() == 130; }

    TForm1 m_form { nullptr };
};

}

TEST_F(QuillmarkKeyboard, FocusStartsOnCreateAndTabGoesToEnlargeAndBack)
{
    EXPECT_EQ(QApplication::focusWidget(), create());
    // With two buttons in the ring, Tab and Backtab lead to the same neighbour; the four steps go
    // round it once each way.
    const std::vector<std::pair<Qt::Key, QWidget*>> steps {
        { Qt::Key_Tab, enlarge() }, { Qt::Key_Tab, create() }, { Qt::Key_Backtab, enlarge() }, { Qt::Key_Backtab, create() },
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        PressKey(steps[i].first);
        EXPECT_EQ(QApplication::focusWidget(), steps[i].second) << "after key " << i + 1;
    }
}

TEST_F(QuillmarkKeyboard, SpaceAndEnterPressTheFocusedButton)
{
    struct Row {
        const char* name;
        Qt::Key key;
    };
    for (const Row& row : { Row { "Space", Qt::Key_Space }, Row { "Enter", Qt::Key_Return }, Row { "keypad Enter", Qt::Key_Enter } }) {
        SCOPED_TRACE(row.name);
        // Without this reset a row could pass on the picture and size left by the row before it.
        m_form.Image1->Picture()->Assign(nullptr);
        m_form.Image1->SetBounds(24, 16, 105, 77);

        create()->setFocus();
        PressKey(row.key);
        EXPECT_TRUE(WaitUntil([&] { return pictureShown(); })) << "作成 did not run";
        EXPECT_FALSE(enlarged());

        enlarge()->setFocus();
        PressKey(row.key);
        EXPECT_TRUE(WaitUntil([&] { return enlarged(); })) << "拡大表示 did not run";
        // Image1 was put at 24, 16 above, and enlarging alone leaves it there, so the origin shows
        // that the picture was made first.
        EXPECT_EQ(m_form.Image1->Left(), 0);
        EXPECT_EQ(m_form.Image1->Top(), 0);
    }
}

TEST_F(QuillmarkKeyboard, EnterClosesTheErrorBoxAndTheWindowGoesOn)
{
    // Must exist before the key is pressed: the box is modal, and the key press does not return
    // until something closes it.
    EnterAnswersMessageBoxes answer;
    win32::testing::SetRefuseMetafileDevices(true);
    PressKey(Qt::Key_Space);
    // Lifted again at once, so that the second Space below can make its recording.
    win32::testing::SetRefuseMetafileDevices(false);

    ASSERT_EQ(answer.Answered().size(), 1u);
    EXPECT_EQ(answer.Answered()[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(answer.Answered()[0].closedByEnter);
    EXPECT_FALSE(pictureShown());

    // The window manager gives the window back its activation; the offscreen platform has none.
    ASSERT_TRUE(ActivateWindow(vcl::WidgetOf(m_form)));
    EXPECT_EQ(QApplication::focusWidget(), create()) << "the window keeps its focused button";
    PressKey(Qt::Key_Space);
    EXPECT_TRUE(pictureShown());
}

// Named for assistive technology once the window is shown (the program reads the captions
// before that too).
TEST(QuillmarkAccess, EachButtonIsNamedByItsCaption)
{
    TForm1 form(nullptr);
    form.Show();
    for (TButton* button : { form.Button1, form.Button2 }) {
        const QString caption = win32::ToQString(button->Caption());
        EXPECT_EQ(AccessibleName(vcl::WidgetOf(*button)), caption);
        EXPECT_EQ(QAccessible::queryAccessibleInterface(vcl::WidgetOf(*button))->role(), QAccessible::Button) << qPrintable(caption);
    }
}

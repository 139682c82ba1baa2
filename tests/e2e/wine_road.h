#pragma once
// The road of Tarnwick's batch command under Wine, as the end-to-end tests walk it: Tarnwick.exe
// started, its button clicked, Quillmark.exe started by the script and driven through its
// pictures by real clicks, the script checked on disk in the code page while it runs, the
// box at the end. By default Tarnwick runs from the session's C:\談話 室\; a test of programs
// installed elsewhere names their folder.

#include "wine_session.h"

#include <iconv.h>

#include <set>

namespace e2e {

// UTF-8 text in code page 932, as the Japanese Windows writes its files.
inline std::string inCodePage932(const std::string& utf8)
{
    iconv_t converter = iconv_open("CP932", "UTF-8");
    if (converter == iconv_t(-1))
        throw std::runtime_error("no conversion to CP932 here");
    std::string in = utf8;
    std::string out(in.size() * 2 + 8, '\0');
    char* inPointer = in.data();
    size_t inLeft = in.size();
    char* outPointer = out.data();
    size_t outLeft = out.size();
    const size_t converted = iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft);
    iconv_close(converter);
    if (converted == size_t(-1))
        throw std::runtime_error("not representable in CP932: " + utf8);
    out.resize(out.size() - outLeft);
    return out;
}

inline bool contains(const std::string& haystack, const std::string& needle) { return haystack.find(needle) != std::string::npos; }

class WineRoad : public WineSession {
protected:
    // The folder Tarnwick runs from and keeps its files in, as Windows names it (ending in "\")
    // and on disk (ending in "/").
    virtual QString tarnwickWindowsFolder() const { return windowsFolder(); }
    virtual std::string tarnwickFolder() const { return folder(); }

    // Starts Tarnwick.exe by its Windows path and waits for its painted window.
    void startTarnwick()
    {
        m_tarnwick = &launchWindows({ tarnwickWindowsFolder() + QStringLiteral("Tarnwick.exe") });
        m_tarnwickProcess = m_tarnwick->pid();
        m_tarnwickWindow.emplace(Window::find(session(), m_tarnwickProcess, QStringLiteral("Form1"), 40s));
        waitForTarnwickPainted();
    }

    // Takes the window of a Tarnwick.exe started some other way (a shortcut, say) as the
    // one the road walks, once it shows.
    void findStartedTarnwick()
    {
        m_tarnwickWindow.emplace(waitForWindowOf(QStringLiteral("tarnwick.exe")));
        const std::optional<qint64> process = processOf(*m_tarnwickWindow);
        ASSERT_TRUE(process) << "Tarnwick's window names no process";
        m_tarnwickProcess = *process;
        waitForTarnwickPainted();
    }

    void waitForTarnwickPainted()
    {
        QImage shot;
        ASSERT_TRUE(waitForScreen(QStringLiteral("tarnwick"),
            [&](const QImage& screen) { return findInk(tarnwick().clientImage(screen), tarnwickButtonFace()).pixels >= 20; },
            shot, 20s))
            << "Tarnwick's window never showed its button";
    }

    const Window& tarnwick() const { return *m_tarnwickWindow; }
    static QRect tarnwickButtonFace() { return tarnwickForm().bounds(QStringLiteral("Button1")).adjusted(4, 4, -4, -4); }

    // A message box of Tarnwick's, found by its caption; it is owned by Tarnwick's window,
    // which the window manager sees as the window it is transient for.
    Window waitForBox(const QString& caption)
    {
        const Window box = Window::find(session(), m_tarnwickProcess, caption, 40s);
        const QByteArray owner = session().tool(QStringLiteral("xprop"),
            { QStringLiteral("-id"), QString::number(box.id()), QStringLiteral("WM_TRANSIENT_FOR") });
        EXPECT_TRUE(owner.contains(QStringLiteral("0x%1").arg(tarnwick().id(), 0, 16).toLatin1())) << owner.toStdString();
        return box;
    }

    std::string tarnwickScript() const { return tarnwickFolder() + "Testbat.BAT"; }
    std::string tarnwickListing() const { return tarnwickFolder() + "TestDir.TXT"; }

    // The script Tarnwick writes for its folder, in the ANSI code page (932 in this prefix);
    // the folders of these tests hold a blank, so the listing's path is quoted.
    std::string expectedScript() const
    {
        return inCodePage932("Quillmark.exe\r\nCD D:\\\r\nDIR>\"" + tarnwickWindowsFolder().toStdString()
            + "TestDir.TXT\"\r\nDEL %0\r\nEXIT\r\n");
    }

    // Runs the picture program's commands and closes it, checking its pictures on the way and
    // the script that started it, which waits for it.
    void walkQuillmark(const QString& label);
    void walkQuillmark(const QString& label, const Window& quillmark);
    // Runs the picture program's commands, checking its pictures.
    void makeAndStretchPicture(const QString& label, const Window& quillmark);

    // Tarnwick.exe as started by startTarnwick, and its process however it was started.
    ChildProcess* m_tarnwick { nullptr };
    qint64 m_tarnwickProcess { 0 };
    std::optional<Window> m_tarnwickWindow;
};

inline void WineRoad::walkQuillmark(const QString& label)
{
    const Window quillmark = waitForWindowOf(QStringLiteral("quillmark.exe"));
    walkQuillmark(label, quillmark);
}

inline void WineRoad::walkQuillmark(const QString& label, const Window& quillmark)
{
    makeAndStretchPicture(label, quillmark);
    if (::testing::Test::HasFatalFailure())
        return;

    // The script waits for Quillmark: it is there, in the code page, while the window is open.
    EXPECT_EQ(files::readFile(tarnwickScript()).value_or("(none)"), expectedScript());

    quillmark.requestClose();
    EXPECT_TRUE(waitUntil(20s, [&] { return gone(quillmark); })) << "Quillmark's window did not close";
}

inline void WineRoad::makeAndStretchPicture(const QString& label, const Window& quillmark)
{
    const QRect button1 = quillmarkForm().bounds(QStringLiteral("Button1"));
    const QRect button2 = quillmarkForm().bounds(QStringLiteral("Button2"));
    const QSize client = quillmarkForm().clientSize();
    const std::vector<QRect> buttons { button1.adjusted(-2, -2, 2, 2), button2.adjusted(-2, -2, 2, 2) };
    const QRect face(QPoint(0, 0), client);

    QImage shot;
    ASSERT_TRUE(waitForScreen(label + QStringLiteral("-shown"),
        [&](const QImage& screen) { return findInk(quillmark.clientImage(screen), button1.adjusted(4, 4, -4, -4)).pixels >= 20; }, shot, 20s))
        << "Quillmark's buttons were never drawn";
    EXPECT_EQ(quillmark.clientRect().size(), client);
    EXPECT_TRUE(findInk(quillmark.clientImage(shot), face, buttons).empty()) << "the image view starts empty";

    // 作成: the text at the window's top-left corner, in a view of the text's own size.
    quillmark.click(button1.center());
    Ink plain;
    ASSERT_TRUE(waitForScreen(label + QStringLiteral("-made"),
        [&](const QImage& screen) { return !(plain = findInk(quillmark.clientImage(screen), face, buttons)).empty(); }, shot))
        << "作成 drew nothing";
    plain = findInk(quillmark.clientImage(shot), face, buttons);
    // The text is centred in a rectangle of its own extent: the first glyph's bearing is all
    // that stands between it and the corner.
    EXPECT_LE(plain.bounds.left(), 8);
    EXPECT_LE(plain.bounds.top(), 8);
    EXPECT_LT(plain.bounds.right(), 110) << "three characters of 20 points";
    EXPECT_LT(plain.bounds.bottom(), 36);
    EXPECT_GT(plain.bounds.width(), 60);

    // 拡大表示: the same picture replayed into 230 × 130 at the same corner. Wine draws the
    // stretched glyphs at the vertical scale in both directions (they overlap; real Windows
    // scales each direction on its own), so what is checked is the frame the picture fills and
    // the height of its ink.
    quillmark.click(button2.center());
    Ink stretched;
    ASSERT_TRUE(waitForScreen(label + QStringLiteral("-stretched"),
        [&](const QImage& screen) { return (stretched = findInk(quillmark.clientImage(screen), face, buttons)).bounds.height() > 2 * plain.bounds.height(); },
        shot))
        << "拡大表示 did not stretch the picture";
    stretched = findInk(quillmark.clientImage(shot), face, buttons);
    const QRect view(0, 0, 230, 130);
    EXPECT_TRUE(view.contains(stretched.bounds)) << "ink outside the view";
    EXPECT_TRUE(findInk(quillmark.clientImage(shot), face, { view, buttons[0], buttons[1] }).empty()) << "ink outside the view";
    EXPECT_LE(stretched.bounds.left(), 3 * plain.bounds.left() + 3) << "the bearing grows with the width";
    EXPECT_GT(stretched.bounds.right(), 150) << "the picture spans the view's width";
    const double heightScale = double(stretched.bounds.height()) / plain.bounds.height();
    EXPECT_NEAR(heightScale, 130.0 / 29.0, 0.8) << "ink " << plain.bounds.height() << " → " << stretched.bounds.height();
}

}

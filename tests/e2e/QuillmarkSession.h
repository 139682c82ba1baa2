#pragma once
// Quillmark as a user meets it: the real program on the test's own display, its window found
// by its process and caption, and its two buttons where the form puts them.

#include "Form.h"
#include "Ink.h"
#include "Programs.h"
#include "SessionTest.h"
#include "Window.h"

#include <gtest/gtest.h>

#include <optional>

namespace e2e {

class QuillmarkSession : public SessionTest {
public:
    static QSize designedClient() { return quillmarkForm().clientSize(); }

    static QString program() { return programPath(QStringLiteral("Quillmark")); }

    // "作成" and "拡大表示", in client coordinates of a client area clientWidth wide. Both are
    // anchored to the top and right edges: they keep their designed distance to the right edge.
    static QRect createButton(int clientWidth = designedClient().width())
    {
        return quillmarkForm().boundsAnchoredRight(QStringLiteral("Button1"), clientWidth);
    }
    static QRect enlargeButton(int clientWidth = designedClient().width())
    {
        return quillmarkForm().boundsAnchoredRight(QStringLiteral("Button2"), clientWidth);
    }

    // The buttons with their frames and focus marks, left out where the picture is looked for.
    static std::vector<QRect> buttonAreas(int clientWidth = designedClient().width())
    {
        return { createButton(clientWidth).adjusted(-2, -2, 2, 2), enlargeButton(clientWidth).adjusted(-2, -2, 2, 2) };
    }

    // A button is drawn when its caption's ink stands on its light face: a client area the
    // program has not painted yet is black, all ink.
    static bool buttonsPainted(const QImage& client, int clientWidth = designedClient().width())
    {
        const auto drawn = [&](const QRect& button) {
            const Ink ink = findInk(client, button);
            return !ink.empty() && ink.pixels < button.width() * button.height() / 2;
        };
        return drawn(createButton(clientWidth)) && drawn(enlargeButton(clientWidth));
    }

    // The ink of the picture: everything dark in the client area but the buttons.
    static Ink pictureInk(const QImage& client)
    {
        return findInk(client, client.rect(), buttonAreas(client.width()));
    }

protected:
    // Starts the program (with environment, or the session's) and finds its window.
    void start(const std::optional<QProcessEnvironment>& environment = std::nullopt)
    {
        m_program = &session().launchUnderTest(program(), {}, environment.value_or(session().environment()));
        m_window.emplace(Window::find(session(), m_program->pid(), QStringLiteral("Form1")));
    }

    const Window& window() const { return *m_window; }
    ChildProcess& process() const { return *m_program; }

    // Waits until the window shows its buttons, and returns the client area then.
    QImage waitForPaintedWindow(const QString& label)
    {
        QImage shot;
        const bool painted = waitForScreen(label, [&](const QImage& screen) {
            const QImage client = window().clientImage(screen);
            return buttonsPainted(client, client.width());
        }, shot);
        EXPECT_TRUE(painted) << "the window never showed both buttons";
        return window().clientImage(shot);
    }

    void clickCreate() const { window().click(createButton(window().clientRect().width()).center()); }
    void clickEnlarge() const { window().click(enlargeButton(window().clientRect().width()).center()); }

private:
    ChildProcess* m_program { nullptr };
    std::optional<Window> m_window;
};

}

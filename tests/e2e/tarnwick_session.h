#pragma once
// Tarnwick as a user meets it: the programs copied into a program directory of the test's
// choosing (ExeName follows /proc/self/exe, so a link would lead back to the build folder),
// started from a current directory elsewhere, its window, the processes of its script and its
// message boxes found through its process, and what it leaves on disk.

#include "Form.h"
#include "Ink.h"
#include "Programs.h"
#include "SessionTest.h"
#include "Window.h"
#include "tarnwick_files.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <sys/mount.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

class TarnwickSession : public SessionTest {
public:
    static QSize designedClient() { return tarnwickForm().clientSize(); }
    static QRect button() { return tarnwickForm().bounds(QStringLiteral("Button1")); }
    // The caption of the button, inside its frame.
    static QRect buttonFace() { return button().adjusted(4, 4, -4, -4); }

    enum class Quillmark {
        Real, // the program itself
        StandIn, // a script that notes where it was started and ends at once
        Missing,
    };

    static std::string built(const std::string& name) { return programPath(QString::fromStdString(name)).toStdString(); }

    // The script that Tarnwick writes for a program directory (which ends in "/"), byte for
    // byte in UTF-8, the code page of the sessions here; the listing in quotes where a blank or
    // an operator of the interpreter would cut it.
    static std::string expectedScript(const std::string& directory)
    {
        std::string listing;
        for (char c : directory + "TestDir.TXT") {
            listing += c;
            if (c == '%')
                listing += '%';
        }
        if (directory.find_first_of(" &|<>^(),;=") != std::string::npos)
            listing = "\"" + listing + "\"";
        return "Quillmark.exe\r\nCD D:\\\r\nDIR>" + listing + "\r\nDEL %0\r\nEXIT\r\n";
    }

    // Whether a listing is of directory, in the interpreter's classic header line.
    static bool listsDirectory(const std::string& listing, const std::string& directory)
    {
        return listing.find("\r\n " + directory + " のディレクトリ\r\n") != std::string::npos;
    }

    // The caption of the button drawn dark (enabled) or only in light grey (disabled).
    static bool buttonLooksEnabled(const QImage& client) { return findInk(client, buttonFace()).pixels >= 20; }
    static bool buttonLooksDisabled(const QImage& client)
    {
        return findInk(client, buttonFace()).pixels == 0 && findInk(client, buttonFace(), {}, 230).pixels >= 20;
    }

protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        char pattern[] = "/tmp/tarnwick-e2e-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr) << std::strerror(errno);
        m_scratch = pattern;
        m_current = m_scratch + "/current";
        files::makeDirectories(m_current);
        files::writeFile(m_current + "/note.txt", "in the current directory\n");
        ASSERT_TRUE(m_logs.isValid());
        m_log = m_logs.filePath(QStringLiteral("quillmark.log"));
    }

    void TearDown() override
    {
        SessionTest::TearDown();
        for (auto mount = m_mounts.rbegin(); mount != m_mounts.rend(); ++mount)
            ::umount2(mount->c_str(), MNT_DETACH);
        m_mounts.clear();
        if (!m_scratch.empty())
            files::removeTree(m_scratch);
    }

    // A folder of the test's own with nothing in it but the current directory; its path is
    // plain ASCII without blanks.
    const std::string& scratch() const { return m_scratch; }
    // Tarnwick's current directory, with one file in it.
    const std::string& currentDirectory() const { return m_current; }

    // Copies Tarnwick, and as asked the interpreter and Quillmark, into directory (made first).
    void install(const std::string& directory, Quillmark quillmark, bool interpreter = true)
    {
        files::makeDirectories(directory);
        files::copyFile(built("Tarnwick"), directory + "Tarnwick");
        if (interpreter)
            files::copyFile(interpreterPath().toStdString(), directory + "batchcmd");
        if (quillmark == Quillmark::Real)
            files::copyFile(built("Quillmark"), directory + "Quillmark");
        else if (quillmark == Quillmark::StandIn)
            files::writeFile(directory + "Quillmark", "#!/bin/sh\npwd >> \"$TARNWICK_E2E_LOG\"\n", 0755);
    }

    // The current directories that the stand-in for Quillmark was started in, one a start.
    std::vector<std::string> standInStarts() const
    {
        QFile file(m_log);
        std::vector<std::string> starts;
        if (!file.open(QIODevice::ReadOnly))
            return starts;
        for (const QByteArray& line : file.readAll().split('\n'))
            if (!line.isEmpty())
                starts.push_back(line.toStdString());
        return starts;
    }

    // Mounts over directory, which must exist; false, with errno, when this system does not
    // allow it. The mount goes at teardown.
    bool mountReadOnly(const std::string& directory)
    {
        if (::mount(directory.c_str(), directory.c_str(), nullptr, MS_BIND, nullptr) != 0)
            return false;
        m_mounts.push_back(directory);
        return ::mount(nullptr, directory.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
    }
    bool mountSmallDisk(const std::string& directory, const char* size)
    {
        const std::string options = std::string("size=") + size + ",mode=0755";
        if (::mount("tarnwick-e2e", directory.c_str(), "tmpfs", 0, options.c_str()) != 0)
            return false;
        m_mounts.push_back(directory);
        return true;
    }

    // The environment of the desktop Tarnwick runs on: the session's, unless a test adds to it.
    virtual QProcessEnvironment desktopEnvironment() { return session().environment(); }

    // The environment Tarnwick runs in: the desktop's, with the program directory (or
    // extraPath) first on PATH, so that the script finds Quillmark there.
    QProcessEnvironment environmentFor(const std::string& directory)
    {
        QProcessEnvironment environment = desktopEnvironment();
        environment.insert(QStringLiteral("TARNWICK_E2E_LOG"), m_log);
        std::optional<QString> entry = files::qtPath(directory);
        if (!entry || entry->contains(u':')) {
            // PATH cannot carry it as it is; a link with a plain name leads there.
            const std::string link = m_scratch + "/on-path";
            if (!files::exists(link))
                files::makeLink(directory, link);
            entry = QString::fromStdString(link);
        }
        environment.insert(QStringLiteral("PATH"), *entry + u':' + environment.value(QStringLiteral("PATH")));
        return environment;
    }

    // Starts the Tarnwick in directory from the current directory, by its path, or by
    // program where that path cannot be handed to the system (the link or relative path that
    // leads there), and waits for its painted window.
    void start(const std::string& directory, const std::optional<std::string>& program = std::nullopt)
    {
        startAs(directory, {}, environmentFor(directory), m_current, program);
    }

    // The same, with the launcher's words (none: E2E_LAUNCHER's), the environment and the
    // current directory given.
    void startAs(const std::string& directory, const QStringList& launcher, const QProcessEnvironment& environment,
        const std::string& current, const std::optional<std::string>& program = std::nullopt)
    {
        std::optional<QString> path = files::qtPath(program.value_or(directory + "Tarnwick"));
        ASSERT_TRUE(path) << "no way to start " << files::TreeSnapshot::printable(directory);
        if (launcher.isEmpty()) {
            m_program = &session().launchUnderTest(*path, {}, environment, QString::fromStdString(current));
        } else {
            m_program = &session().launch(launcher.front(), launcher.mid(1) + QStringList { *path }, environment,
                QString::fromStdString(current));
        }
        m_window.emplace(Window::find(session(), m_program->pid(), QStringLiteral("Form1")));
        QImage shot;
        ASSERT_TRUE(waitForScreen(QStringLiteral("start"),
            [&](const QImage& screen) { return buttonLooksEnabled(m_window->clientImage(screen)); }, shot))
            << "Tarnwick's window never showed its button";
    }

    const Window& window() const { return *m_window; }
    ChildProcess& process() const { return *m_program; }

    void clickBatch() const { window().click(button().center()); }

    // The interpreters that Tarnwick started and that still run, and what they started.
    std::vector<pid_t> interpreters() const { return childrenOf(pid_t(m_program->pid())); }
    std::vector<pid_t> startedByScript() const
    {
        return grandchildrenOf(pid_t(m_program->pid()));
    }

    // The program that the script started (Quillmark), with its window once it shows; fails
    // the test when nothing starts.
    std::pair<pid_t, std::optional<Window>> waitForQuillmark()
    {
        std::vector<pid_t> started;
        if (!waitUntil(15s, [&] { return !(started = startedByScript()).empty(); }, 10ms)) {
            ADD_FAILURE() << "the script started nothing";
            return { 0, std::nullopt };
        }
        EXPECT_EQ(started.size(), 1u) << "the script started " << started.size() << " programs";
        return { started.front(), Window::find(session(), started.front(), QStringLiteral("Form1")) };
    }

    // Closes a window through the window manager (Alt+F4) and waits until it is gone. Now and
    // then, in a session under load, the key does not close the window it went to; the close
    // is asked for again then, with the window in front again.
    bool closeThroughWindowManager(const Window& target)
    {
        const auto gone = [&] {
            try {
                return !target.viewable();
            } catch (const std::runtime_error&) {
                return true; // destroyed
            }
        };
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (gone())
                return true;
            target.requestClose();
            if (waitUntil(3s, gone))
                return true;
        }
        ADD_FAILURE() << "window " << target.id() << " did not close on Alt+F4";
        return false;
    }

    // The managed windows of Tarnwick other than its main window: its message boxes.
    std::vector<Window> boxes()
    {
        std::vector<Window> found;
        for (const Window& candidate : Window::all(session(), m_program->pid()))
            if (candidate.id() != m_window->id())
                found.push_back(candidate);
        return found;
    }

    // The one box that Tarnwick shows, once it is there; fails the test when none comes.
    std::optional<Window> waitForBox(Clock::duration timeout = 10s)
    {
        std::vector<Window> found;
        waitUntil(timeout, [&] {
            found = boxes();
            return !found.empty();
        });
        EXPECT_EQ(found.size(), 1u) << "Tarnwick shows " << found.size() << " message boxes";
        if (found.empty())
            return std::nullopt;
        return found.front();
    }

    bool waitUntilNoBox(Clock::duration timeout = 5s)
    {
        return waitUntil(timeout, [&] { return boxes().empty(); });
    }

    // Return for the box, as the user presses it with the box in front.
    void pressReturn(const Window& box)
    {
        session().tool(QStringLiteral("xdotool"),
            { QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(box.id()) });
        session().tool(QStringLiteral("xdotool"), { QStringLiteral("key"), QStringLiteral("Return") });
    }

    // The pointer out of the way, so that nothing under it is drawn as hovered.
    void pointerAside() { session().movePointer(QPoint(session().screenSize().width() - 1, session().screenSize().height() - 1)); }

    // The client area of a window once it is drawn (ink in it) and the screen has settled.
    QImage settledClient(const Window& shown, const QString& label)
    {
        pointerAside();
        QImage shot;
        const bool drawn = waitForScreen(label,
            [&](const QImage& screen) { return !findInk(shown.clientImage(screen), QRect(QPoint(0, 0), shown.clientRect().size())).empty(); },
            shot);
        EXPECT_TRUE(drawn) << label.toStdString() << " was never drawn";
        return shown.clientImage(shot);
    }

    // The toolkit's own box with this caption, icon and text, as this display shows it: the
    // answer that a box of Tarnwick must equal pixel for pixel.
    QImage referenceBox(const QString& caption, bool stopIcon, const std::u16string& text)
    {
        QTemporaryDir folder;
        const QString textFile = folder.filePath(QStringLiteral("text"));
        QFile file(textFile);
        if (!file.open(QIODevice::WriteOnly)
            || file.write(reinterpret_cast<const char*>(text.data()), qint64(text.size() * sizeof(char16_t)))
                != qint64(text.size() * sizeof(char16_t)))
            throw std::runtime_error("cannot write the reference text");
        file.close();
        ChildProcess& reference = session().launch(QStringLiteral(E2E_REFERENCE_BOX),
            { caption, stopIcon ? QStringLiteral("stop") : QStringLiteral("none"), textFile });
        const Window box = Window::find(session(), reference.pid());
        const QImage client = settledClient(box, QStringLiteral("reference-box"));
        reference.stop();
        waitUntil(5s, [&] { return !Window::tryFind(session(), reference.pid()).has_value(); });
        return client;
    }

    // Whether a box of Tarnwick shows exactly what the toolkit shows for caption (when one is
    // expected), icon and text.
    void expectBoxShows(const Window& box, const std::optional<QString>& caption, bool stopIcon, const std::u16string& text)
    {
        if (caption) {
            EXPECT_EQ(box.title(), *caption);
        }
        const QImage shown = settledClient(box, QStringLiteral("box"));
        const QImage expected = referenceBox(caption.value_or(QString()), stopIcon, text);
        EXPECT_EQ(shown.size(), expected.size()) << "the box is not the size of the toolkit's box with that text";
        EXPECT_TRUE(shown == expected) << "the box differs from the toolkit's box with that text, icon and button "
                                          "(see box and reference-box in the report)";
    }

private:
    std::string m_scratch;
    std::string m_current;
    QTemporaryDir m_logs;
    QString m_log;
    std::vector<std::string> m_mounts;
    ChildProcess* m_program { nullptr };
    std::optional<Window> m_window;
};

}

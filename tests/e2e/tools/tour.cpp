// A walk through a program as a user takes it, on a virtual display of its own with a window
// manager, driven by real clicks and keys, with a screenshot of the windows after each step.
// scripts/run.sh shows the project with it where there is no display, and
// scripts/package-test.sh walks the installed programs with it.
//
//   e2e_tour [--quillmark] [--scale N] [--directory DIR] [--files DIR] SCREENSHOT_FOLDER
//
// Tarnwick by default: バッチ処理, Quillmark started by the batch and moved aside to show
// Tarnwick waiting, 作成, 拡大表示, Quillmark closed, the box 終了しました answered with
// Return, the listing and the script checked, Tarnwick closed. --quillmark walks Quillmark
// alone: 作成, 拡大表示, closed. --scale runs the program at the toolkit's scale N.
// --directory is the folder the program starts in (the current one by default), --files the
// folder where Tarnwick keeps its script and listing (its own by default). The programs come
// from E2E_PROGRAMS_DIR and start through E2E_LAUNCHER (tests/e2e/support/Programs.h). Each
// program must end when closed, with status 0 and nothing on its error output. The tour says
// which executable the program's process runs ("tour: Tarnwick runs /usr/bin/Tarnwick").

#include "Form.h"
#include "Ink.h"
#include "Programs.h"
#include "Window.h"
#include "XSession.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <optional>
#include <stdexcept>

using namespace e2e;

namespace {

[[noreturn]] void fail(const QString& message) { throw std::runtime_error(message.toStdString()); }

void say(const QString& message) { std::printf("tour: %s\n", qPrintable(message)); std::fflush(stdout); }

struct Options {
    bool quillmark { false };
    int scale { 1 };
    QString directory { QDir::currentPath() };
    QString files; // where Tarnwick keeps its files; its own folder when empty
    QString screenshots;
};

class Tour {
public:
    explicit Tour(const Options& options)
        : m_options(options)
    {
    }

    void run()
    {
        if (m_options.quillmark)
            quillmarkAlone();
        else
            tarnwickRoad();
    }

    // The screen as it was when the tour failed.
    void saveScreen(const QString& name) const { m_session.screenshot().save(m_options.screenshots + u'/' + name); }

private:
    ChildProcess& start(const QString& name)
    {
        QProcessEnvironment environment = m_session.environment();
        environment.insert(QStringLiteral("PATH"), programsFolder() + u':' + environment.value(QStringLiteral("PATH")));
        if (m_options.scale != 1)
            environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(m_options.scale));
        say(QStringLiteral("starting %1 in %2").arg(programPath(name), m_options.directory));
        ChildProcess& program = m_session.launchUnderTest(programPath(name), {}, environment, m_options.directory);
        // The launcher execs the program in its own process: once it has, the process runs it.
        QString executable;
        waitUntil(5s, [&] {
            executable = QFileInfo(QStringLiteral("/proc/%1/exe").arg(program.pid())).symLinkTarget();
            return QFileInfo(executable).fileName() == name;
        });
        say(QStringLiteral("%1 runs %2").arg(name, executable));
        return program;
    }

    Window showing(const ChildProcess& program, const QString& name, const Form& form)
    {
        const Window window = Window::find(m_session, program.pid(), QStringLiteral("Form1"));
        const QSize expected = form.clientSize() * m_options.scale;
        if (!waitUntil(5s, [&] { return window.clientRect().size() == expected; }))
            fail(QStringLiteral("%1's client area is %2×%3, not %4×%5").arg(name).arg(window.clientRect().width())
                     .arg(window.clientRect().height()).arg(expected.width()).arg(expected.height()));
        return window;
    }

    // A control of a form, where the scaled window shows it.
    QRect control(const Window& window, const Form& form, const QString& name) const
    {
        const QRect designed = form.boundsAnchoredRight(name, window.clientRect().width() / m_options.scale);
        return QRect(designed.topLeft() * m_options.scale, designed.size() * m_options.scale);
    }

    void click(const Window& window, const Form& form, const QString& name, const char* caption)
    {
        say(QStringLiteral("clicking %1").arg(QString::fromUtf8(caption)));
        window.click(control(window, form, name).center());
    }

    // The width of the picture's ink in Quillmark's window, the buttons left out.
    int pictureWidth(const Window& window, const QImage& screen) const
    {
        const QImage client = window.clientImage(screen);
        std::vector<QRect> buttons;
        for (const char* button : { "Button1", "Button2" })
            buttons.push_back(control(window, quillmarkForm(), QString::fromLatin1(button)).adjusted(-2, -2, 2, 2));
        return findInk(client, client.rect(), buttons).bounds.width();
    }

    // Waits for the screen to settle with condition holding, then saves the windows given,
    // with their frames, as the next screenshot.
    void screenshot(const QString& label, const std::vector<Window>& windows,
        const std::function<bool(const QImage&)>& condition = [](const QImage&) { return true; })
    {
        QImage shot;
        if (!m_session.waitForScreen(condition, shot, 10s))
            fail(QStringLiteral("the screen never showed %1").arg(label));
        QRect area;
        for (const Window& window : windows)
            area |= window.outerRect();
        const QString file = QStringLiteral("%1/%2-%3.png").arg(m_options.screenshots).arg(m_step++, 2, 10, QLatin1Char('0')).arg(label);
        if (!shot.copy(area).save(file))
            fail(QStringLiteral("cannot save %1").arg(file));
        say(QStringLiteral("screenshot %1").arg(file));
    }

    void useQuillmark(const Window& quillmark, const std::vector<Window>& shown)
    {
        click(quillmark, quillmarkForm(), QStringLiteral("Button1"), "作成");
        screenshot(QStringLiteral("create"), shown,
            [&](const QImage& screen) { return pictureWidth(quillmark, screen) > 40 * m_options.scale; });
        click(quillmark, quillmarkForm(), QStringLiteral("Button2"), "拡大表示");
        screenshot(QStringLiteral("enlarge"), shown,
            [&](const QImage& screen) { return pictureWidth(quillmark, screen) > 120 * m_options.scale; });
    }

    void close(ChildProcess& program, const Window& window, const QString& name)
    {
        say(QStringLiteral("closing %1 (Alt+F4)").arg(name));
        std::optional<ExitStatus> status;
        for (int attempt = 0; attempt < 3 && !status; ++attempt) {
            window.requestClose();
            status = program.waitForExit(std::chrono::seconds(5));
        }
        if (!status)
            fail(QStringLiteral("%1 did not end when closed").arg(name));
        if (!status->succeeded())
            fail(QStringLiteral("%1 ended with %2").arg(name, status->describe()));
        expectQuiet(program, name);
    }

    static void expectQuiet(const ChildProcess& program, const QString& name)
    {
        const QByteArray errors = program.standardError();
        if (!errors.isEmpty())
            fail(QStringLiteral("%1 wrote on its error output: %2").arg(name, QString::fromLocal8Bit(errors.left(400))));
    }

    // The managed window of the process other than its main one.
    Window box(const ChildProcess& program, const Window& main, const QString& title)
    {
        std::optional<Window> found;
        waitUntil(15s, [&] {
            for (const Window& candidate : Window::all(m_session, program.pid()))
                if (candidate.id() != main.id() && candidate.viewable())
                    found = candidate;
            return found.has_value();
        });
        if (!found)
            fail(QStringLiteral("no box \"%1\" came").arg(title));
        if (found->title() != title)
            fail(QStringLiteral("the box is titled \"%1\", not \"%2\"").arg(found->title(), title));
        return *found;
    }

    void answer(const Window& box)
    {
        say(QStringLiteral("OK (Return)"));
        m_session.tool(QStringLiteral("xdotool"), { QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(box.id()) });
        m_session.tool(QStringLiteral("xdotool"), { QStringLiteral("key"), QStringLiteral("Return") });
        const bool gone = waitUntil(5s, [&] {
            try {
                return !box.viewable();
            } catch (const std::runtime_error&) {
                return true;
            }
        });
        if (!gone)
            fail(QStringLiteral("Return did not close the box"));
    }

    void quillmarkAlone()
    {
        ChildProcess& program = start(QStringLiteral("Quillmark"));
        const Window quillmark = showing(program, QStringLiteral("Quillmark"), quillmarkForm());
        screenshot(QStringLiteral("start"), { quillmark });
        useQuillmark(quillmark, { quillmark });
        close(program, quillmark, QStringLiteral("Quillmark"));
    }

    void tarnwickRoad()
    {
        const QString files = m_options.files.isEmpty() ? programsFolder() : m_options.files;
        const QString listing = files + QStringLiteral("/TestDir.TXT");
        const QString script = files + QStringLiteral("/Testbat.BAT");
        QFile::remove(listing);
        const QDateTime started = QDateTime::currentDateTime().addSecs(-1);
        ChildProcess& program = start(QStringLiteral("Tarnwick"));
        const Window tarnwick = showing(program, QStringLiteral("Tarnwick"), tarnwickForm());
        screenshot(QStringLiteral("start"), { tarnwick });

        click(tarnwick, tarnwickForm(), QStringLiteral("Button1"), "バッチ処理");
        std::vector<pid_t> children;
        const bool quillmarkStarted
            = waitUntil(15s, [&] { return !(children = grandchildrenOf(pid_t(program.pid()))).empty(); });
        if (!quillmarkStarted)
            fail(QStringLiteral("the batch started no Quillmark"));
        const Window quillmark = Window::find(m_session, children.front(), QStringLiteral("Form1"));
        screenshot(QStringLiteral("batch"), { tarnwick, quillmark });

        // Quillmark opens right over Tarnwick; moved down, as a user would drag it, it shows
        // Tarnwick waiting with its button greyed.
        say(QStringLiteral("moving Quillmark aside"));
        const QPoint aside = tarnwick.clientRect().topLeft() + QPoint(120, 60) * m_options.scale;
        m_session.tool(QStringLiteral("xdotool"), { QStringLiteral("windowmove"), QString::number(quillmark.id()),
                                                      QString::number(aside.x()), QString::number(aside.y()) });
        if (!waitUntil(5s, [&] { return quillmark.clientRect().top() >= tarnwick.clientRect().top() + 40; }))
            fail(QStringLiteral("Quillmark could not be moved"));
        screenshot(QStringLiteral("waiting"), { tarnwick, quillmark });

        useQuillmark(quillmark, { tarnwick, quillmark });
        if (QFileInfo::exists(listing))
            fail(QStringLiteral("the listing %1 is there before Quillmark was closed").arg(listing));
        say(QStringLiteral("closing Quillmark (Alt+F4)"));
        quillmark.requestClose();
        const Window done = box(program, tarnwick, QStringLiteral("バッチ処理"));
        screenshot(QStringLiteral("box"), { tarnwick, done });
        answer(done);
        screenshot(QStringLiteral("ok"), { tarnwick });

        QFile written(listing);
        if (!written.open(QIODevice::ReadOnly) || QFileInfo(listing).lastModified() < started)
            fail(QStringLiteral("no new listing %1").arg(listing));
        const QString directory = QDir(m_options.directory).canonicalPath();
        if (!QString::fromUtf8(written.readAll()).contains(QStringLiteral(" %1 のディレクトリ\r\n").arg(directory)))
            fail(QStringLiteral("%1 is no listing of %2").arg(listing, directory));
        if (QFileInfo::exists(script))
            fail(QStringLiteral("the script %1 is still there").arg(script));
        say(QStringLiteral("the listing %1 of %2 is written and the script is gone").arg(listing, directory));
        if (program.waitForExit(std::chrono::milliseconds(0)))
            fail(QStringLiteral("Tarnwick ended after its batch"));
        close(program, tarnwick, QStringLiteral("Tarnwick"));
    }

    Options m_options;
    XSession m_session;
    int m_step { 0 };
};

}

int main(int argc, char** argv)
{
    becomeSubreaper();
    QCoreApplication application(argc, argv);
    Options options;
    QStringList arguments = QCoreApplication::arguments().mid(1);
    while (!arguments.isEmpty()) {
        const QString argument = arguments.takeFirst();
        if (argument == u"--quillmark") {
            options.quillmark = true;
        } else if (argument == u"--scale" && !arguments.isEmpty()) {
            options.scale = arguments.takeFirst().toInt();
        } else if (argument == u"--directory" && !arguments.isEmpty()) {
            options.directory = arguments.takeFirst();
        } else if (argument == u"--files" && !arguments.isEmpty()) {
            options.files = arguments.takeFirst();
        } else if (!argument.startsWith(u'-') && options.screenshots.isEmpty()) {
            options.screenshots = argument;
        } else {
            std::fprintf(stderr, "usage: e2e_tour [--quillmark] [--scale N] [--directory DIR] [--files DIR] SCREENSHOT_FOLDER\n");
            return 2;
        }
    }
    if (options.screenshots.isEmpty() || options.scale < 1) {
        std::fprintf(stderr, "usage: e2e_tour [--quillmark] [--scale N] [--directory DIR] [--files DIR] SCREENSHOT_FOLDER\n");
        return 2;
    }
    QDir().mkpath(options.screenshots);
    options.screenshots = QDir(options.screenshots).absolutePath();
    std::optional<Tour> tour;
    try {
        tour.emplace(options);
        tour->run();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tour: FAILED: %s\n", error.what());
        if (tour) {
            try {
                tour->saveScreen(QStringLiteral("failure.png"));
                std::fprintf(stderr, "tour: the screen at the failure: %s/failure.png\n", qPrintable(options.screenshots));
            } catch (const std::exception&) {
            }
        }
        return 1;
    }
    say(QStringLiteral("done; the screenshots are in %1").arg(options.screenshots));
    return 0;
}

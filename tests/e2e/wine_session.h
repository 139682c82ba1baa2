#pragma once
// The Windows programs under Wine, as the end-to-end tests meet them: the programs of the Windows
// build (build-windows/bin, or E2E_WINDOWS_PROGRAMS_DIR) copied into C:\談話 室\ of a Wine prefix
// that the test program makes for itself, started through scripts/wine-run.sh on the test's own
// display, their windows found through the processes that show them. Wine is the Windows here: a
// black box whose windows the X tools see like any other.

#include "Form.h"
#include "Ink.h"
#include "SessionTest.h"
#include "Window.h"
#include "tarnwick_files.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <string>

namespace e2e {

class WineSession : public SessionTest {
public:
    static QString windowsPrograms()
    {
        const QString folder = qEnvironmentVariable("E2E_WINDOWS_PROGRAMS_DIR");
        return folder.isEmpty() ? QStringLiteral(E2E_WINDOWS_PROGRAMS_DIR) : folder;
    }
    static QString wineRun() { return QStringLiteral(E2E_SOURCE_DIR "/scripts/wine-run.sh"); }
    // The kind of Windows the prefix is made as: win32, or win64 where the 32-bit programs run
    // under WoW64 (WINEARCH, as ctest sets it for each twin).
    static QString windowsKind()
    {
        const QString kind = qEnvironmentVariable("WINEARCH");
        return kind.isEmpty() ? QStringLiteral("win32") : kind;
    }

protected:
    // The programs' folder, C:\談話 室\, by its name and as Windows names it.
    static constexpr char folderName[] = "談話 室";
    static QString windowsFolder() { return QStringLiteral("C:\\談話 室\\"); }

    static void SetUpTestSuite()
    {
        const QFileInfo tarnwick(windowsPrograms() + QStringLiteral("/Tarnwick.exe"));
        if (!tarnwick.exists()) {
            skipReason() = "no Windows build at " + windowsPrograms().toStdString() + " (cmake --preset windows)";
            return;
        }
        if (QStandardPaths::findExecutable(QStringLiteral("wine")).isEmpty()) {
            skipReason() = "wine is not installed";
            return;
        }
        prefixHolder() = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/wine-e2e-XXXXXX"));
        const ToolResult prepared = tryTool(wineRun(), { prefix(), QStringLiteral("--prepare") },
            wineEnvironment(QProcessEnvironment::systemEnvironment()), std::chrono::seconds(120));
        if (!prepared.status.succeeded())
            prepareError() = "the Wine prefix could not be made: " + prepared.status.describe().toStdString() + " "
                + prepared.error.toStdString();
        else if (const std::optional<std::string> registry = files::readFile(prefix().toStdString() + "/system.reg");
                 !registry || registry->find("#arch=" + windowsKind().toStdString()) == std::string::npos)
            prepareError() = "the Wine prefix is not the " + windowsKind().toStdString() + " asked for";
        stopWine();
    }

    static void TearDownTestSuite()
    {
        if (!prefixHolder())
            return;
        stopWine();
        prefixHolder().reset();
    }

    // Ends the prefix's wine server and with it Wine's own processes: they draw on the display
    // of the program that started them, and each test has a display of its own.
    static void stopWine()
    {
        tryTool(wineRun(), { prefix(), QStringLiteral("--stop") }, wineEnvironment(QProcessEnvironment::systemEnvironment()));
    }

    void SetUp() override
    {
        if (!skipReason().empty())
            GTEST_SKIP() << skipReason();
        ASSERT_TRUE(prepareError().empty()) << prepareError();
        SessionTest::SetUp();
        files::removeTree(folder());
        files::makeDirectories(folder());
        for (const char* program : { "Tarnwick.exe", "Quillmark.exe" })
            files::copyFile(built(program), folder() + program);
    }

    void TearDown() override
    {
        // Wine's server ends by itself, cleaning up after itself, before the session kills
        // what is left; the screen as it was goes into the report first.
        if (prefixHolder() && skipReason().empty()) {
            screenshot(QStringLiteral("end"));
            stopWine();
        }
        SessionTest::TearDown();
    }

    static std::string built(const char* program) { return (windowsPrograms() + u'/' + QString::fromLatin1(program)).toStdString(); }
    // Wine keeps its server's socket in a folder of TMPDIR that outlives the prefix; it goes
    // with the test's own folder.
    static QProcessEnvironment wineEnvironment(QProcessEnvironment environment)
    {
        const QString temporary = prefixHolder()->filePath(QStringLiteral("tmp"));
        QDir().mkpath(temporary);
        environment.insert(QStringLiteral("TMPDIR"), temporary);
        return environment;
    }

    // Inside a folder of the test's own, so that the lock file the script keeps beside a
    // prefix goes with it.
    static QString prefix() { return prefixHolder()->filePath(QStringLiteral("prefix")); }
    // The program folder C:\談話 室\ in the prefix, with a "/" at the end.
    static std::string folder() { return prefix().toStdString() + "/drive_c/" + folderName + "/"; }
    static std::string script() { return folder() + "Testbat.BAT"; }
    static std::string listing() { return folder() + "TestDir.TXT"; }

    // The managed window titled title of a process of the program named by its executable's
    // file name in lower case, as Wine names the windows' class; none when there is none now.
    std::optional<Window> windowOfProgram(const QString& executable, const QString& title)
    {
        const ToolResult found = session().tryTool(QStringLiteral("xdotool"),
            { QStringLiteral("search"), QStringLiteral("--class"), QStringLiteral("^%1$").arg(QRegularExpression::escape(executable)) });
        for (const QByteArray& line : found.output.split('\n')) {
            if (line.trimmed().isEmpty())
                continue;
            const std::optional<qint64> process = processOf(line.trimmed().toULong());
            if (!process)
                continue;
            if (std::optional<Window> window = Window::tryFind(session(), *process, title))
                return window;
        }
        return std::nullopt;
    }

    // The process that shows a window, as the window says (_NET_WM_PID).
    std::optional<qint64> processOf(unsigned long window)
    {
        const ToolResult pid = session().tryTool(QStringLiteral("xprop"),
            { QStringLiteral("-id"), QString::number(window), QStringLiteral("_NET_WM_PID") });
        const QRegularExpressionMatch number = QRegularExpression(QStringLiteral("= (\\d+)")).match(QString::fromLatin1(pid.output));
        if (!number.hasMatch())
            return std::nullopt;
        return number.captured(1).toLongLong();
    }
    std::optional<qint64> processOf(const Window& window) { return processOf(window.id()); }

    // The window titled title of the program, once it shows; throws when none does.
    Window waitForWindowOf(const QString& executable, const QString& title = QStringLiteral("Form1"))
    {
        std::optional<Window> window;
        if (!waitUntil(40s, [&] { return (window = windowOfProgram(executable, title)).has_value(); }, 100ms))
            throw std::runtime_error(executable.toStdString() + " never showed its window " + title.toStdString());
        return *window;
    }

    // Starts a program of the prefix (a Windows path, or a command of Wine's such as "start"),
    // from the programs' folder as the desktop does.
    ChildProcess& launchWindows(const QStringList& command)
    {
        return session().launch(wineRun(), QStringList { prefix() } + command, wineEnvironment(session().environment()),
            QString::fromStdString(folder()));
    }

    // Activates the window and presses key there, as the user does.
    void pressKey(const Window& window, const QString& key)
    {
        session().tool(QStringLiteral("xdotool"), { QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window.id()) });
        session().tool(QStringLiteral("xdotool"), { QStringLiteral("key"), key });
    }

    // Whether the window is closed: unmapped, or already destroyed.
    static bool gone(const Window& window)
    {
        try {
            return !window.viewable();
        } catch (const std::runtime_error&) {
            return true;
        }
    }

private:
    static std::unique_ptr<QTemporaryDir>& prefixHolder()
    {
        static std::unique_ptr<QTemporaryDir> holder;
        return holder;
    }
    static std::string& skipReason()
    {
        static std::string reason;
        return reason;
    }
    static std::string& prepareError()
    {
        static std::string error;
        return error;
    }
};

}

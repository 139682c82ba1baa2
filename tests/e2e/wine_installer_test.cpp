// The Windows installer as a user meets it, under Wine: made by cpack from the Windows build and
// run silently; each program started from its Start-menu entry (the shortcut, opened by the
// shell as the menu opens it), Tarnwick's whole road walked from there with real clicks and
// keys; then the uninstaller that the system's list of installed programs names, after which
// nothing of the programs is left in the prefix, once the system has started again.
//
// E2E_WINDOWS_INSTALLER names an installer to test instead of one made from the build.

#include "wine_road.h"

#include <QDirIterator>
#include <QStandardPaths>

#include <algorithm>
#include <iterator>
#include <sstream>

using namespace e2e;

namespace {

std::set<std::string> difference(const std::set<std::string>& from, const std::set<std::string>& taken)
{
    std::set<std::string> rest;
    std::set_difference(from.begin(), from.end(), taken.begin(), taken.end(), std::inserter(rest, rest.end()));
    return rest;
}

std::string joined(const std::set<std::string>& names)
{
    std::string text;
    for (const std::string& name : names)
        text += "\n  " + name;
    return text.empty() ? " (nothing)" : text;
}

// The command line of a running process, its arguments joined by blanks.
std::string commandLineOf(qint64 process)
{
    std::string line = files::readFile("/proc/" + std::to_string(process) + "/cmdline").value_or("");
    std::replace(line.begin(), line.end(), '\0', ' ');
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    return line;
}

}

class WineInstaller : public WineRoad {
protected:
    static void SetUpTestSuite()
    {
        WineRoad::SetUpTestSuite();
        const QString given = qEnvironmentVariable("E2E_WINDOWS_INSTALLER");
        if (!given.isEmpty()) {
            s_installer = given;
            return;
        }
        // The installer of the build whose programs the other tests run, made afresh.
        const QString buildTree = QFileInfo(windowsPrograms()).dir().absolutePath();
        const QString configuration = buildTree + QStringLiteral("/CPackConfig.cmake");
        if (!QFileInfo::exists(configuration)) {
            s_skipReason = "no Windows build tree with packaging at " + buildTree.toStdString();
            return;
        }
        s_packages = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/wine-installer-XXXXXX"));
        const ToolResult made = tryTool(QStringLiteral("cpack"),
            { QStringLiteral("-G"), QStringLiteral("NSIS"), QStringLiteral("--config"), configuration, QStringLiteral("-B"),
                s_packages->path(), QStringLiteral("-D"), QStringLiteral("CPACK_OUTPUT_FILE_PREFIX=") + s_packages->path() },
            QProcessEnvironment::systemEnvironment(), std::chrono::seconds(180));
        const QStringList installers = QDir(s_packages->path()).entryList({ QStringLiteral("*-win32.exe") }, QDir::Files);
        if (!made.status.succeeded() || installers.size() != 1) {
            s_installerError = "cpack made no installer: " + made.status.describe().toStdString() + " "
                + made.output.right(2000).toStdString() + made.error.toStdString();
            return;
        }
        s_installer = s_packages->filePath(installers.first());
    }

    static void TearDownTestSuite()
    {
        s_packages.reset();
        WineRoad::TearDownTestSuite();
    }

    void SetUp() override
    {
        if (!s_skipReason.empty())
            GTEST_SKIP() << s_skipReason;
        WineRoad::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(s_installerError.empty()) << s_installerError;
        // The programs here are the installed ones, not the session's copies.
        files::removeTree(folder());
    }

    QString tarnwickWindowsFolder() const override { return m_installedWindows; }
    std::string tarnwickFolder() const override { return m_installed; }

    // Runs a program of the prefix to its end and returns its output, without its line ends' CRs.
    std::string runInPrefix(const QStringList& command, std::chrono::milliseconds timeout = std::chrono::seconds(60))
    {
        const ToolResult result = tryTool(wineRun(), QStringList { prefix() } + command, wineEnvironment(session().environment()), timeout);
        if (!result.status.succeeded())
            throw std::runtime_error(command.join(u' ').toStdString() + " failed: " + result.status.describe().toStdString());
        std::string output = result.output.toStdString();
        output.erase(std::remove(output.begin(), output.end(), '\r'), output.end());
        return output;
    }
    QString windowsValue(const QString& variable)
    {
        return QString::fromLocal8Bit(runInPrefix({ QStringLiteral("cmd"), QStringLiteral("/c"), QStringLiteral("echo"), variable })).trimmed();
    }
    std::string unixPath(const QString& windowsPath)
    {
        return QString::fromLocal8Bit(runInPrefix({ QStringLiteral("winepath"), QStringLiteral("-u"), windowsPath })).trimmed().toStdString();
    }
    // A value of the registry, as "reg query" shows it; empty when there is none.
    std::string registryValue(const QString& key, const QString& name)
    {
        const ToolResult result = tryTool(wineRun(), { prefix(), QStringLiteral("reg"), QStringLiteral("query"), key, QStringLiteral("/v"), name },
            wineEnvironment(session().environment()), std::chrono::seconds(30));
        const QRegularExpressionMatch value = QRegularExpression(QStringLiteral("^\\s*%1\\s+REG_\\w+\\s+(.*?)\\r?$").arg(QRegularExpression::escape(name)),
            QRegularExpression::MultilineOption)
                                                  .match(QString::fromLocal8Bit(result.output));
        return value.hasMatch() ? value.captured(1).toStdString() : std::string();
    }

    // What the prefix holds: every file and folder of drive C (not following the links that
    // Wine makes to the Unix home), and every registry key of the user and of the machine's
    // software but those the system writes for any program it runs: the console's settings
    // and Wine's own.
    struct Contents {
        std::set<std::string> files;
        std::set<std::string> keys;
    };
    static bool systemsOwn(const std::string& key)
    {
        for (const std::string own : { "HKEY_CURRENT_USER\\Console", "HKEY_CURRENT_USER\\Software\\Wine" })
            if (key == own || key.rfind(own + "\\", 0) == 0)
                return true;
        return false;
    }
    Contents contents()
    {
        Contents contents;
        const QString drive = drivePath();
        QDirIterator entries(drive, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (entries.hasNext())
            contents.files.insert(QDir(drive).relativeFilePath(entries.next()).toStdString());
        for (const QString& root : { QStringLiteral("HKCU"), QStringLiteral("HKLM\\Software") }) {
            std::istringstream lines(runInPrefix({ QStringLiteral("reg"), QStringLiteral("query"), root, QStringLiteral("/s") }));
            for (std::string line; std::getline(lines, line);)
                if (line.rfind("HKEY_", 0) == 0 && !systemsOwn(line))
                    contents.keys.insert(line);
        }
        return contents;
    }

    QString drivePath() const { return QFileInfo(prefix() + QStringLiteral("/drive_c")).canonicalFilePath(); }

    // Opens a Start-menu entry of the installed programs as the shell does.
    void startEntry(const std::string& entry)
    {
        session().launch(wineRun(), { prefix(), QStringLiteral("start"), QStringLiteral("/unix"), QString::fromStdString(m_menu + entry) },
            wineEnvironment(session().environment()), prefix());
    }

    // The folder the installer puts the programs in and its Start-menu folder.
    QString m_installedWindows;
    std::string m_installed;
    std::string m_menu;

    static inline std::unique_ptr<QTemporaryDir> s_packages;
    static inline QString s_installer;
    static inline std::string s_skipReason;
    static inline std::string s_installerError;
};

TEST_F(WineInstaller, TheStartMenuEntriesStartTheInstalledProgramsAndTheUninstallerLeavesNothing)
{
    const Contents before = contents();
    const ToolResult installed = tryTool(wineRun(), { prefix(), s_installer, QStringLiteral("/S") }, wineEnvironment(session().environment()),
        std::chrono::seconds(120));
    ASSERT_TRUE(installed.status.succeeded()) << "the installer: " << installed.status.describe().toStdString();

    // Installed for the user alone, with the entries in the user's Start menu.
    m_installedWindows = windowsValue(QStringLiteral("%LOCALAPPDATA%")) + QStringLiteral("\\Programs\\Quillmark Tarnwick\\");
    m_installed = unixPath(m_installedWindows) + "/";
    m_menu = unixPath(windowsValue(QStringLiteral("%APPDATA%")) + QStringLiteral("\\Microsoft\\Windows\\Start Menu\\Programs\\Quillmark Tarnwick"))
        + "/";
    ASSERT_TRUE(files::exists(m_installed)) << m_installed;
    EXPECT_EQ(files::namesIn(m_installed), (std::set<std::string> { "LICENSE.txt", "Quillmark.exe", "Tarnwick.exe", "Uninstall.exe" }));
    ASSERT_EQ(files::namesIn(m_menu), (std::set<std::string> { "Quillmark.lnk", "Tarnwick.lnk", "Uninstall.lnk" }));

    // Quillmark's entry: the installed Quillmark, its pictures made and stretched, closed.
    startEntry("Quillmark.lnk");
    const Window quillmark = waitForWindowOf(QStringLiteral("quillmark.exe"));
    EXPECT_EQ(commandLineOf(processOf(quillmark).value_or(0)), m_installedWindows.toStdString() + "Quillmark.exe");
    makeAndStretchPicture(QStringLiteral("quillmark-entry"), quillmark);
    quillmark.requestClose();
    EXPECT_TRUE(waitUntil(20s, [&] { return gone(quillmark); })) << "Quillmark's window did not close";

    // Tarnwick's entry: the whole road, its files beside the installed Tarnwick.
    startEntry("Tarnwick.lnk");
    findStartedTarnwick();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(commandLineOf(m_tarnwickProcess), m_installedWindows.toStdString() + "Tarnwick.exe");
    tarnwick().click(tarnwickForm().bounds(QStringLiteral("Button1")).center());
    walkQuillmark(QStringLiteral("tarnwick-entry"));
    const Window done = waitForBox(QStringLiteral("バッチ処理"));
    screenshot(QStringLiteral("finished"));
    const std::optional<std::string> listed = files::readFile(tarnwickListing());
    ASSERT_TRUE(listed) << "no listing in " << m_installed;
    EXPECT_TRUE(contains(*listed, inCodePage932(m_installedWindows.chopped(1).toStdString()))) << *listed;
    EXPECT_TRUE(contains(*listed, "Tarnwick.exe")) << *listed;
    EXPECT_TRUE(contains(*listed, "Uninstall.exe")) << *listed;
    pressKey(done, QStringLiteral("Return"));
    EXPECT_TRUE(waitUntil(10s, [&] { return gone(done); })) << "Return did not close the box";
    EXPECT_FALSE(gone(tarnwick())) << "Tarnwick ended with the box";
    EXPECT_EQ(files::namesIn(m_installed),
        (std::set<std::string> { "LICENSE.txt", "Quillmark.exe", "Tarnwick.exe", "TestDir.TXT", "Uninstall.exe" }));
    tarnwick().requestClose();
    ASSERT_TRUE(waitUntil(20s, [&] { return gone(tarnwick()); })) << "Tarnwick's window did not close";

    // The uninstaller the system's list of programs names, run as that list runs it (silently
    // here). It goes on from a copy of itself, which this run does not wait for.
    const QString uninstallKey = QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quillmark Tarnwick");
    const std::string uninstaller = registryValue(uninstallKey, QStringLiteral("UninstallString"));
    ASSERT_EQ(uninstaller, "\"" + m_installedWindows.toStdString() + "Uninstall.exe\"");
    EXPECT_TRUE(registryValue(QStringLiteral("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quillmark Tarnwick"),
        QStringLiteral("UninstallString"))
                    .empty())
        << "installed for all users too";
    const ToolResult uninstalled = tryTool(wineRun(),
        { prefix(), QString::fromStdString(uninstaller.substr(1, uninstaller.size() - 2)), QStringLiteral("/S") },
        wineEnvironment(session().environment()), std::chrono::seconds(60));
    ASSERT_TRUE(uninstalled.status.succeeded()) << "the uninstaller: " << uninstalled.status.describe().toStdString();
    EXPECT_TRUE(waitUntil(30s, [&] {
        return !files::exists(m_installed) && !files::exists(m_menu) && registryValue(uninstallKey, QStringLiteral("UninstallString")).empty();
    })) << "left behind: " << joined(files::exists(m_installed) ? files::namesIn(m_installed) : std::set<std::string> {});

    // The system's next start removes what the running uninstaller could not (its own copy);
    // then the prefix holds what it held before, but for the user's folder for programs and
    // the list of installed programs, which every Windows has and a new prefix has not yet.
    runInPrefix({ QStringLiteral("wineboot"), QStringLiteral("-r") }, std::chrono::seconds(120));
    const Contents after = contents();
    const QString programs = QFileInfo(QString::fromStdString(unixPath(windowsValue(QStringLiteral("%LOCALAPPDATA%")) + QStringLiteral("\\Programs"))))
                                 .canonicalFilePath();
    EXPECT_EQ(joined(difference(after.files, before.files)), joined({ QDir(drivePath()).relativeFilePath(programs).toStdString() }));
    EXPECT_EQ(joined(difference(before.files, after.files)), joined({}));
    EXPECT_EQ(joined(difference(after.keys, before.keys)),
        joined({ "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall" }));
    EXPECT_EQ(joined(difference(before.keys, after.keys)), joined({}));
}

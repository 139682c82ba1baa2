// Where Tarnwick.exe keeps its files, as a user meets it under Wine, in a 32-bit Windows and in
// a 64-bit one: installed in a program folder of the system's (started by its short name too),
// in a folder that everyone can change, in a folder too long for the system's interpreter. Each
// time the road runs with real clicks and the files go to the user's own folder.

#include "wine_session.h"

#include <QDirIterator>

using namespace e2e;

namespace {

class WineFolders : public WineSession {
protected:
    // The user's own folder for the program in the prefix, %LOCALAPPDATA%\Tarnwick\.
    static std::string userFolder()
    {
        QDirIterator users(prefix() + QStringLiteral("/drive_c/users"), QDir::Dirs | QDir::NoDotAndDotDot);
        while (users.hasNext()) {
            const QString local = users.next() + QStringLiteral("/AppData/Local");
            if (QFileInfo(local).isDir())
                return local.toStdString() + "/Tarnwick/";
        }
        throw std::runtime_error("the prefix has no user folder");
    }

    static std::string unixPath(const QString& windowsPath)
    {
        QString path = windowsPath.mid(3);
        path.replace(u'\\', u'/');
        return prefix().toStdString() + "/drive_c/" + path.toStdString();
    }

    // Puts both programs into the folder (a Windows path ending in "\"), made with what is
    // missing on the way.
    static void install(const QString& windowsFolder)
    {
        const std::string folder = unixPath(windowsFolder);
        files::makeDirectories(folder);
        for (const char* program : { "Tarnwick.exe", "Quillmark.exe" })
            files::copyFile(built(program), folder + program);
    }

    // The short name the system gives the path.
    QString shortName(const QString& windowsPath)
    {
        files::copyFile(built("e2e_short_name.exe"), folder() + "e2e_short_name.exe");
        const ToolResult result = tryTool(wineRun(), { prefix(), windowsFolder() + QStringLiteral("e2e_short_name.exe"), windowsPath },
            wineEnvironment(session().environment()), std::chrono::seconds(30));
        EXPECT_TRUE(result.status.succeeded()) << result.error.toStdString();
        return QString::fromUtf8(result.output);
    }

    // Starts Tarnwick.exe by the given path, from the working folder as a shortcut would.
    Window startTarnwick(const QString& program, const std::string& workingFolder)
    {
        session().launch(wineRun(), { prefix(), program }, wineEnvironment(session().environment()),
            QString::fromStdString(workingFolder));
        return waitForTarnwick();
    }

    // Tarnwick's window, once its button is drawn.
    Window waitForTarnwick()
    {
        const Window tarnwick = waitForWindowOf(QStringLiteral("tarnwick.exe"));
        QImage shot;
        const QRect face = tarnwickForm().bounds(QStringLiteral("Button1")).adjusted(4, 4, -4, -4);
        EXPECT_TRUE(waitForScreen(QStringLiteral("tarnwick"),
            [&](const QImage& screen) { return findInk(tarnwick.clientImage(screen), face).pixels >= 20; }, shot, 20s))
            << "Tarnwick's window never showed its button";
        return tarnwick;
    }

    // The command from the click to the closed box: Quillmark comes up, the script waits for
    // it, and after it the box reports the end. The script and the listing are in the user's
    // folder, none in the program's.
    void walkTheRoad(const Window& tarnwick, const std::string& programFolder, const QString& label,
        const std::string& listed = "Quillmark.exe")
    {
        files::removeTree(userFolder());
        tarnwick.click(tarnwickForm().bounds(QStringLiteral("Button1")).center());
        const Window quillmark = waitForWindowOf(QStringLiteral("quillmark.exe"));
        screenshot(label + QStringLiteral("-quillmark"));
        EXPECT_TRUE(files::exists(userFolder() + "Testbat.BAT")) << "the script waits in the user's folder";
        EXPECT_FALSE(files::exists(programFolder + "Testbat.BAT"));
        quillmark.requestClose();
        EXPECT_TRUE(waitUntil(20s, [&] { return gone(quillmark); })) << "Quillmark's window did not close";

        std::optional<Window> done;
        ASSERT_TRUE(waitUntil(40s, [&] { return (done = windowOfProgram(QStringLiteral("tarnwick.exe"), QStringLiteral("バッチ処理"))).has_value(); }))
            << "no box reported the end";
        screenshot(label + QStringLiteral("-finished"));
        const std::optional<std::string> listing = files::readFile(userFolder() + "TestDir.TXT");
        ASSERT_TRUE(listing) << "no listing in the user's folder";
        EXPECT_NE(listing->find(listed), std::string::npos) << "the listing is of the working folder: " << *listing;
        EXPECT_FALSE(files::exists(userFolder() + "Testbat.BAT")) << "the script deleted itself";
        EXPECT_EQ(files::namesIn(programFolder), (std::set<std::string> { "Quillmark.exe", "Tarnwick.exe" }));

        pressKey(*done, QStringLiteral("Return"));
        EXPECT_TRUE(waitUntil(10s, [&] { return gone(*done); })) << "Return did not close the box";
    }
};

}

// A 32-bit program's program folder is C:\Program Files on 32-bit Windows and
// C:\Program Files (x86) on 64-bit Windows, where C:\Program Files holds the 64-bit programs.
TEST_F(WineFolders, InstalledInAProgramFolderByAnyNameTheFilesGoToTheUsersFolder)
{
    QStringList programFolders { QStringLiteral("C:\\Program Files\\Quillmark Tarnwick\\") };
    if (windowsKind() == QStringLiteral("win64"))
        programFolders << QStringLiteral("C:\\Program Files (x86)\\Quillmark Tarnwick\\");
    int row = 0;
    for (const QString& installed : programFolders) {
        SCOPED_TRACE(installed.toStdString());
        install(installed);
        const QString shortFolder = shortName(installed);
        ASSERT_FALSE(shortFolder.isEmpty());
        EXPECT_FALSE(shortFolder.contains(u' ')) << shortFolder.toStdString();
        // By its own name, then by the short one, each from the folder as the Start menu does.
        for (const QString& program : { installed + QStringLiteral("Tarnwick.exe"), shortFolder + QStringLiteral("Tarnwick.exe") }) {
            SCOPED_TRACE(program.toStdString());
            const Window tarnwick = startTarnwick(program, unixPath(installed));
            walkTheRoad(tarnwick, unixPath(installed), QStringLiteral("installed-%1").arg(row++));
            tarnwick.requestClose();
            EXPECT_TRUE(waitUntil(20s, [&] { return gone(tarnwick); }));
        }
    }
}

// Wine shows a folder whose others may write as one that Everyone may change.
TEST_F(WineFolders, AFolderEveryoneCanChangeSendsTheFilesToTheUsersFolder)
{
    const QString shared = QStringLiteral("C:\\共有 フォルダー\\");
    install(shared);
    ASSERT_EQ(chmod(unixPath(shared).c_str(), 0777), 0);
    const Window tarnwick = startTarnwick(shared + QStringLiteral("Tarnwick.exe"), unixPath(shared));
    walkTheRoad(tarnwick, unixPath(shared), QStringLiteral("shared"));
}

// The system's interpreter starts no script whose path is 260 characters or more. Wine starts
// a program from such a folder, by its own name, but cannot make it the working folder: it
// works in the Windows folder, and finds Quillmark.exe along the PATH, where the user has put
// the folder by its short name.
TEST_F(WineFolders, AFolderTooLongForTheInterpreterSendsTheFilesToTheUsersFolder)
{
    const QString deep = QStringLiteral("C:\\") + QString(80, u'深') + QStringLiteral("\\") + QString(180, u'f') + QStringLiteral("\\");
    ASSERT_GT(deep.size(), 260);
    install(deep);
    const QString shortFolder = shortName(deep);
    ASSERT_FALSE(shortFolder.isEmpty());
    QProcessEnvironment environment = wineEnvironment(session().environment());
    environment.insert(QStringLiteral("WINEPATH"), shortFolder);
    session().launch(wineRun(), { prefix(), deep + QStringLiteral("Tarnwick.exe") }, environment, QString::fromStdString(unixPath(deep)));
    const Window tarnwick = waitForTarnwick();
    walkTheRoad(tarnwick, unixPath(deep), QStringLiteral("deep"), "system32");
}

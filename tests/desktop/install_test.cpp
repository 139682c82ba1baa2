/*
 * Installs the build tree with cmake --install into scratch folders and inspects what arrives:
 * programs, interpreter, icons, desktop entries, manual pages and metadata. The parameterised
 * fixture supplies the prefix, and its test runs the install first, since the later checks only
 * read the result. The last test repeats the install as the user nobody, which needs root to
 * switch users and a build tree that user can read; otherwise it is skipped. The build tree must
 * be configured and built beforehand.
 */
#include "scratch_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int iconSizes[] = { 16, 24, 32, 48, 256 };
// Each name serves as file name, icon name, window class and command alike, and in lower case as
// the end of the desktop ID.
const QStringList programs { QStringLiteral("Quillmark"), QStringLiteral("Tarnwick") };

// Resolves the ".." and any links; the result is empty if the folder does not exist.
QString buildFolder() { return QFileInfo(QStringLiteral(TEST_BIN_DIR "/..")).canonicalFilePath(); }

// The exit code stays -1 unless cmake ended normally, so a crash or a timeout can never look like
// success.
struct Install {
    int exitCode { -1 };
    QString output;
};

// Runs cmake directly, without a shell, so a prefix with blanks stays one argument. Both output
// channels are merged to give a failed test the messages in their order.
Install install(const QString& prefix)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("cmake"), { QStringLiteral("--install"), buildFolder(), QStringLiteral("--prefix"), prefix });
    // Also false when cmake could not be started, in which case the error string tells why.
    if (!process.waitForFinished(60000))
        return { -1, QStringLiteral("cmake --install did not finish: ") + process.errorString() };
    return { process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, QString::fromUtf8(process.readAll()) };
}

// The keys of a desktop entry's main group.
QMap<QString, QString> readEntry(const QString& path)
{
    QMap<QString, QString> keys;
    QFile file(path);
    // A missing file gives an empty map, which the caller takes as a failure.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return keys;
    // Keys count only between the main group's heading and the next one, so a key of the same name
    // in another group cannot replace the main one.
    bool inMainGroup = false;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1Char('[')))
            inMainGroup = line == QStringLiteral("[Desktop Entry]");
        else if (inMainGroup && line.contains(QLatin1Char('=')))
            keys.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1));
    }
    // Values keep any further equals signs, as only the first one splits the line: "Exec=a b=c"
    // gives the key Exec and the value "a b=c".
    return keys;
}

}

class InstallUnderPrefix : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        // Without a configured build tree the install could only fail; stopping here names the
        // folder instead.
        ASSERT_TRUE(QFileInfo::exists(buildFolder() + QStringLiteral("/CMakeCache.txt"))) << qPrintable(buildFolder());
        // The prefix folder itself is not made here; creating it is part of what the install has
        // to do.
        m_prefix = QString::fromStdString((m_scratch.Path() / GetParam()).string());
    }

    QString path(const QString& inside) const { return m_prefix + QLatin1Char('/') + inside; }

    ScratchDir m_scratch;
    QString m_prefix;
};

TEST_P(InstallUnderPrefix, PutsProgramsInterpreterEntriesAndIconsInPlace)
{
    // Fatal on failure, with cmake's output, since every check below would otherwise only report
    // missing files.
    const Install result = install(m_prefix);
    ASSERT_EQ(result.exitCode, 0) << qPrintable(result.output);

    // The interpreter stays off PATH, where the process layer looks for it after the programs' folder.
    for (const QString& program : programs) {
        const QFileInfo installed(path(QStringLiteral("bin/") + program));
        EXPECT_TRUE(installed.isFile() && installed.isExecutable()) << qPrintable(installed.filePath());
    }
    const QFileInfo interpreter(path(QStringLiteral("libexec/quillmark-tarnwick/batchcmd")));
    EXPECT_TRUE(interpreter.isFile() && interpreter.isExecutable()) << qPrintable(interpreter.filePath());
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("bin/batchcmd"))));
    // Empty when the tool is not installed; the loop then leaves out just its last step.
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    for (const QString& program : programs) {
        SCOPED_TRACE(program.toStdString());
        for (int size : iconSizes) {
            // The size fills both places marked %1: 48 and Tarnwick give 48x48/apps/Tarnwick.png.
            const QString icon = path(QStringLiteral("share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(program));
            const QImage image(icon);
            // An icon that is missing or cannot be read loads as a null image of size 0 × 0, so it
            // fails here too.
            EXPECT_EQ(image.size(), QSize(size, size)) << qPrintable(icon);
            EXPECT_TRUE(image.hasAlphaChannel()) << qPrintable(icon);
        }

        // Entry and metadata under one desktop ID, in lower case, which the metadata names.
        const QString desktopId = QStringLiteral("example.quillmark_tarnwick.") + program.toLower();
        const QString entryPath = path(QStringLiteral("share/applications/%1.desktop").arg(desktopId));
        const QMap<QString, QString> entry = readEntry(entryPath);
        // Checked first, so that an absent entry gives one clear failure and not one for each key.
        ASSERT_FALSE(entry.isEmpty()) << qPrintable(entryPath);
        EXPECT_EQ(entry.value(QStringLiteral("Type")), QStringLiteral("Application"));
        EXPECT_EQ(entry.value(QStringLiteral("Name")), program);
        EXPECT_FALSE(entry.value(QStringLiteral("Comment[ja]")).isEmpty());
        EXPECT_EQ(entry.value(QStringLiteral("Icon")), program);
        EXPECT_EQ(entry.value(QStringLiteral("Terminal")), QStringLiteral("false"));
        EXPECT_TRUE(entry.value(QStringLiteral("Categories")).endsWith(QLatin1Char(';')));
        EXPECT_EQ(entry.value(QStringLiteral("StartupWMClass")), program);
        // The program by its name, found along PATH whatever the prefix.
        EXPECT_EQ(entry.value(QStringLiteral("Exec")), program);
        EXPECT_FALSE(entry.contains(QStringLiteral("Path")));
        EXPECT_FALSE(entry.value(QStringLiteral("Keywords")).isEmpty());
        EXPECT_EQ(entry.value(QStringLiteral("StartupNotify")), QStringLiteral("true"));

        for (const char* folder : { "man1", "ja/man1" }) {
            // In "%2.1" the place is %2 and ".1" is the manual section, giving for example
            // share/man/ja/man1/Tarnwick.1.
            const QFileInfo manualPage(path(QStringLiteral("share/man/%1/%2.1").arg(QLatin1String(folder), program)));
            EXPECT_TRUE(manualPage.isFile() && manualPage.size() > 0) << qPrintable(manualPage.filePath());
        }
        const QString metainfo = path(QStringLiteral("share/metainfo/%1.metainfo.xml").arg(desktopId));
        QFile metadata(metainfo);
        ASSERT_TRUE(metadata.open(QIODevice::ReadOnly)) << qPrintable(metainfo);
        const QString component = QString::fromUtf8(metadata.readAll());
        EXPECT_TRUE(component.contains(QStringLiteral("<id>%1</id>").arg(desktopId))) << qPrintable(metainfo);
        EXPECT_TRUE(component.contains(QStringLiteral("<launchable type=\"desktop-id\">%1.desktop</launchable>").arg(desktopId)))
            << qPrintable(metainfo);

        if (validator.isEmpty()) {
            std::cout << "[  SKIPPED ] desktop-file-validate is not installed (package desktop-file-utils)\n";
            // Nothing but the validator's run follows in the loop, so the checks above have been
            // made for this program either way.
            continue;
        }
        QProcess validate;
        validate.setProcessChannelMode(QProcess::MergedChannels);
        validate.start(validator, { entryPath });
        ASSERT_TRUE(validate.waitForFinished(30000));
        EXPECT_EQ(validate.exitCode(), 0);
        // The output must be empty as well, because a mere remark need not change the exit code.
        EXPECT_EQ(validate.readAll(), QByteArray()) << "no errors, warnings or hints";
    }
}

// The second prefix has blanks, Japanese letters and a nested folder, to catch paths that are
// split or wrongly encoded on the way. The tests are named by index, since googletest allows only
// ASCII letters, digits and underscores in a name.
INSTANTIATE_TEST_SUITE_P(Prefixes, InstallUnderPrefix, ::testing::Values("usr", "Quillmark と Tarnwick/opt"),
    [](const ::testing::TestParamInfo<const char*>& info) { return info.index == 0 ? "Plain" : "WithBlankAndJapanese"; });

TEST(InstallUnderPrefix, WorksForAUserWhoCannotWriteTheBuildTree)
{
    // Root writes anywhere; an unprivileged user installs into a prefix of their own.
    const passwd* nobody = getpwnam("nobody");
    // The null check has to come before the user ID is read, as a system may have no such user.
    if (geteuid() != 0 || !nobody || nobody->pw_uid == 0)
        GTEST_SKIP() << "needs root and the unprivileged user nobody";
    ScratchDir scratch;
    // Others may enter and list the scratch folder but not write to it; without this, nobody could
    // not reach the home folder inside.
    fs::permissions(scratch.Path(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    const fs::path home = scratch.Path() / "home";
    fs::create_directories(home);
    // Made by root, the home folder must be handed over before nobody can install into it.
    ASSERT_EQ(chown(home.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    QProcess reads;
    // Tries the read as nobody itself, because each folder on the way to the build tree has to let
    // that user through, not just the file.
    reads.start(QStringLiteral("setpriv"), { QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
        QStringLiteral("--clear-groups"), QStringLiteral("test"), QStringLiteral("-r"), buildFolder() + QStringLiteral("/cmake_install.cmake") });
    if (!reads.waitForFinished(10000) || reads.exitCode() != 0)
        GTEST_SKIP() << "the user nobody cannot read the build tree " << qPrintable(buildFolder()) << " (package-test.sh tries a readable one)";

    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    // HOME is set to the scratch home, so the run does not take over root's.
    install.start(QStringLiteral("setpriv"), { QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
        QStringLiteral("--clear-groups"), QStringLiteral("env"), QStringLiteral("HOME=") + QString::fromStdString(home.string()),
        QStringLiteral("cmake"), QStringLiteral("--install"), buildFolder(), QStringLiteral("--prefix"),
        QString::fromStdString((home / ".local").string()) });
    ASSERT_TRUE(install.waitForFinished(60000));
    const QString output = QString::fromUtf8(install.readAll());
    EXPECT_EQ(install.exitCode(), 0) << qPrintable(output);
    // The install has to say that it left out the manifest, and still end with success.
    EXPECT_TRUE(output.contains(QStringLiteral("no install_manifest.txt is written"))) << qPrintable(output);
    // A sample of each kind of file is enough here; the fixture's test checks their contents.
    for (const char* installed : { "bin/Tarnwick", "bin/Quillmark", "libexec/quillmark-tarnwick/batchcmd",
             "share/applications/example.quillmark_tarnwick.tarnwick.desktop", "share/man/man1/Tarnwick.1" })
        EXPECT_TRUE(fs::is_regular_file(home / ".local" / installed)) << installed;
}

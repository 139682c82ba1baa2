// The programs of the build tree carry no run path that could make the loader search the
// current directory: the interpreter runs in the user's folder, where anything may lie.

#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

TEST(RunPaths, NoProgramLooksForLibrariesInTheCurrentDirectory)
{
    for (const char* program : { "batchcmd", "Quillmark", "Tarnwick" }) {
        const QString path = QStringLiteral(TEST_BIN_DIR "/") + QString::fromLatin1(program);
        QProcess readelf;
        readelf.start(QStringLiteral("readelf"), { QStringLiteral("--dynamic"), QStringLiteral("--wide"), path });
        ASSERT_TRUE(readelf.waitForFinished(20000)) << program;
        ASSERT_EQ(readelf.exitCode(), 0) << program << ": " << readelf.readAllStandardError().toStdString();
        const QString dynamic = QString::fromUtf8(readelf.readAllStandardOutput());
        ASSERT_TRUE(dynamic.contains(QStringLiteral("(NEEDED)"))) << program << " is not a dynamic program?";
        const QRegularExpression runPath(QStringLiteral(R"(\((?:RUNPATH|RPATH)\)\s+Library r(?:un)?path: \[(.*)\])"));
        // Absolute folders and the program's own ($ORIGIN) are safe; an empty entry or a
        // relative one is taken from the current directory.
        for (auto found = runPath.globalMatch(dynamic); found.hasNext();) {
            const QString value = found.next().captured(1);
            for (const QString& entry : value.split(QLatin1Char(':')))
                EXPECT_TRUE(entry.startsWith(QLatin1Char('/')) || entry.startsWith(QLatin1String("$ORIGIN")))
                    << program << " has the run path entry '" << entry.toStdString() << "' in [" << value.toStdString() << "]";
        }
    }
}

}

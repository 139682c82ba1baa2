/*
 * Works out, anew on each call, where the programs under test lie and what command line starts
 * them, with the environment variables read each time.
 */
#include "Programs.h"

#include <QFileInfo>
#include <QProcess>

namespace e2e {

QString programsFolder()
{
    const QString folder = qEnvironmentVariable("E2E_PROGRAMS_DIR");
    return folder.isEmpty() ? QStringLiteral(E2E_DEFAULT_PROGRAMS_DIR) : folder;
}

QString programPath(const QString& name) { return programsFolder() + u'/' + name; }

QString interpreterPath()
{
    const QString beside = programPath(QStringLiteral("batchcmd"));
    if (QFileInfo::exists(beside))
        return beside;
    return programsFolder() + QStringLiteral("/../libexec/" E2E_PACKAGE_NAME "/batchcmd");
}

QStringList launcher() { return QProcess::splitCommand(qEnvironmentVariable("E2E_LAUNCHER")); }

std::pair<QString, QStringList> underLauncher(const QString& program, const QStringList& arguments)
{
    QStringList words = launcher();
    if (words.isEmpty())
        return { program, arguments };
    const QString first = words.takeFirst();
    // With "sudo -u tester" as the launcher, program P and argument a, this returns sudo with the
    // arguments -u, tester, P, a.
    return { first, words + QStringList { program } + arguments };
}

}

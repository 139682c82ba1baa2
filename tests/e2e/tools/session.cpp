// Runs a command inside an X session of the end-to-end harness (a virtual display of its own
// with openbox, the environment of XSession::environment()) and ends the session after it:
// for scripts that need a desktop for a while, such as bench/table.sh.
//
//   e2e_session COMMAND [ARGUMENT]...
//
// The command's output goes straight through; its exit status is this program's (128 where a
// signal ended it).

#include "XSession.h"

#include <QCoreApplication>
#include <QProcess>

#include <cstdio>
#include <stdexcept>

int main(int argc, char** argv)
{
    e2e::becomeSubreaper();
    QCoreApplication application(argc, argv);
    QStringList command = QCoreApplication::arguments().mid(1);
    if (command.isEmpty()) {
        std::fprintf(stderr, "usage: e2e_session COMMAND [ARGUMENT]...\n");
        return 2;
    }
    try {
        e2e::XSession session;
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.setInputChannelMode(QProcess::ForwardedInputChannel);
        process.setProcessEnvironment(session.environment());
        process.setProgram(command.takeFirst());
        process.setArguments(command);
        process.start();
        if (!process.waitForStarted(-1)) {
            std::fprintf(stderr, "e2e_session: cannot start %s: %s\n", qPrintable(process.program()),
                qPrintable(process.errorString()));
            return 127;
        }
        process.waitForFinished(-1);
        return process.exitStatus() == QProcess::CrashExit ? 128 : process.exitCode();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "e2e_session: %s\n", error.what());
        return 1;
    }
}

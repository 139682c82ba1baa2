#pragma once
// The programs under test: which tree of them runs, and how each is started.
//  [X] E2E_PROGRAMS_DIR names the folder that holds Quillmark, Tarnwick and batchcmd (an
//      installed tree, say /usr/bin); without it, the build's own.
//  [X] E2E_LAUNCHER, a command line put in front of every program under test, runs them as
//      another user (say "setpriv --reuid=nobody --regid=nogroup --clear-groups"). It must
//      exec the program in its own process: windows are found by the process id.
//  [ ] The harness's own tools and probe windows are started directly, never through it.

#include <QString>
#include <QStringList>

#include <utility>

namespace e2e {

QString programsFolder();
QString programPath(const QString& name);

// The launcher's words, empty when none is set.
QStringList launcher();

// The program and arguments to start for program with arguments, the launcher in front.
std::pair<QString, QStringList> underLauncher(const QString& program, const QStringList& arguments);

}

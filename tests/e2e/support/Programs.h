#pragma once
// The programs under test: which tree of them runs, and how each is started.
//  [X] E2E_PROGRAMS_DIR names the folder that holds Quillmark and Tarnwick (an installed
//      tree, say /usr/bin); without it, the build's own. The interpreter batchcmd is found
//      beside them or in the install's libexec folder.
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
// The command interpreter of that tree: beside the programs (a build), else where an install
// keeps it, in libexec/<package>/ beside bin/.
QString interpreterPath();

// The launcher's words, empty when none is set.
QStringList launcher();

// The program and arguments to start for program with arguments, the launcher in front.
std::pair<QString, QStringList> underLauncher(const QString& program, const QStringList& arguments);

}

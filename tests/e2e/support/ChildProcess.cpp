/*
 * Starts programs in two ways. A ChildProcess stands for a program that runs alongside the test:
 * its output goes to files in a temporary folder, its pid is listed in a shared set for owns(),
 * and its destructor stops it. tryTool() instead runs a program to its end and returns what it
 * wrote, and runTool() builds on it by turning failure into an exception. Both ways give the child
 * an empty standard input and tie its life to the test's through dieWithParent().
 */
#include "ChildProcess.h"

#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <set>
#include <stdexcept>

#include <sys/prctl.h>
#include <unistd.h>

namespace e2e {

namespace {

// A pid stays here until its ChildProcess is destroyed, even if the program ended earlier. There
// is no lock, so keep the use of these objects to one thread.
std::set<qint64> ownedProcesses;

void dieWithParent()
{
    // Runs in the child between fork and exec. The signal comes when the thread that started
    // the child ends, which is the test's main thread.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent ended before prctl ran, no signal will come; being adopted by process 1 gives
    // that away. _exit leaves out the exit handlers and buffers copied from the test.
    if (::getppid() == 1)
        ::_exit(127);
}

// A file that cannot be opened reads the same as an empty one.
QByteArray readWhole(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

ExitStatus statusOf(const QProcess& process)
{
    // After a crash Qt on Unix keeps the signal's number in exitCode(), so a killed program gives
    // { true, 9 }, described as "ended by signal 9".
    if (process.exitStatus() == QProcess::CrashExit)
        return { true, process.exitCode() };
    return { false, process.exitCode() };
}

// For messages only: nothing is quoted, so an argument with spaces looks like several.
std::string commandLine(const QString& program, const QStringList& arguments)
{
    return (QStringList { program } + arguments).join(u' ').toStdString();
}

}

QString ExitStatus::describe() const
{
    return signalled ? QStringLiteral("ended by signal %1").arg(code)
                     : QStringLiteral("exit code %1").arg(code);
}

ChildProcess::ChildProcess(const QString& program, const QStringList& arguments,
    const QProcessEnvironment& environment, const QString& workingDirectory)
    : m_program(program)
    , m_logs(std::make_unique<QTemporaryDir>())
    , m_process(std::make_unique<QProcess>())
{
    if (!m_logs->isValid())
        throw std::runtime_error("cannot create a folder for the output of " + program.toStdString());
    m_process->setProgram(program);
    m_process->setArguments(arguments);
    m_process->setProcessEnvironment(environment);
    if (!workingDirectory.isEmpty())
        m_process->setWorkingDirectory(workingDirectory);
    m_process->setStandardInputFile(QProcess::nullDevice());
    // Files, unlike pipes, cannot fill up and block the program while nobody reads, and they can
    // be read while it runs. All settings must be made before start().
    m_process->setStandardOutputFile(standardOutputPath());
    m_process->setStandardErrorFile(standardErrorPath());
    m_process->setChildProcessModifier(dieWithParent);
    m_process->start();
    // Throwing here skips the destructor, which is fine for the set because the pid is not yet in
    // it.
    if (!m_process->waitForStarted(10000))
        throw std::runtime_error("cannot start " + commandLine(program, arguments) + ": "
            + m_process->errorString().toStdString());
    // Kept because processId() gives 0 once the program has ended, and the destructor still needs
    // the number.
    m_pid = m_process->processId();
    ownedProcesses.insert(m_pid);
}

ChildProcess::~ChildProcess()
{
    stop();
    ownedProcesses.erase(m_pid);
}

bool ChildProcess::owns(qint64 pid)
{
    return ownedProcesses.contains(pid);
}

bool ChildProcess::running() const
{
    return m_process->state() != QProcess::NotRunning;
}

std::optional<ExitStatus> ChildProcess::waitForExit(std::chrono::milliseconds timeout)
{
    // waitForFinished() returns false for a program that has already ended, so without the
    // running() check its status would be lost.
    if (running() && !m_process->waitForFinished(int(timeout.count())))
        return std::nullopt;
    return status();
}

// Asks with SIGTERM first and uses SIGKILL after the grace time. For a program that has ended it
// just returns the status, so calling it again does no harm.
ExitStatus ChildProcess::stop(std::chrono::milliseconds grace)
{
    if (running()) {
        m_process->terminate();
        if (!m_process->waitForFinished(int(grace.count()))) {
            m_process->kill();
            m_process->waitForFinished(-1);
        }
    }
    return status();
}

// Has a meaning only once the program has ended, as after waitForExit() or stop().
ExitStatus ChildProcess::status() const
{
    return statusOf(*m_process);
}

QByteArray ChildProcess::standardOutput() const
{
    return readWhole(standardOutputPath());
}

QByteArray ChildProcess::standardError() const
{
    return readWhole(standardErrorPath());
}

QString ChildProcess::standardOutputPath() const
{
    return m_logs->filePath(QStringLiteral("stdout"));
}

QString ChildProcess::standardErrorPath() const
{
    return m_logs->filePath(QStringLiteral("stderr"));
}

// A non-zero exit code is a result here, not an error; exceptions are for a tool that does not
// start or does not end in time.
ToolResult tryTool(const QString& program, const QStringList& arguments,
    const QProcessEnvironment& environment, std::chrono::milliseconds timeout)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessEnvironment(environment);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setChildProcessModifier(dieWithParent);
    process.start();
    if (!process.waitForStarted(10000))
        throw std::runtime_error("cannot start " + commandLine(program, arguments) + ": "
            + process.errorString().toStdString());
    if (!process.waitForFinished(int(timeout.count()))) {
        process.kill();
        // Collects the killed process before the exception destroys the QProcess.
        process.waitForFinished(-1);
        throw std::runtime_error(commandLine(program, arguments) + " did not end within "
            + std::to_string(timeout.count()) + " ms");
    }
    return { statusOf(process), process.readAllStandardOutput(), process.readAllStandardError() };
}

QByteArray runTool(const QString& program, const QStringList& arguments,
    const QProcessEnvironment& environment, std::chrono::milliseconds timeout)
{
    ToolResult result = tryTool(program, arguments, environment, timeout);
    // The message carries the tool's standard error; its standard output is dropped on failure.
    if (!result.status.succeeded())
        throw std::runtime_error(commandLine(program, arguments) + " failed ("
            + result.status.describe().toStdString() + "): "
            + result.error.trimmed().toStdString());
    return result.output;
}

}

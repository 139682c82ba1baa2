#pragma once
// A program started by a test: its own process, its output kept in files (so that a chatty
// program never blocks on a full pipe), and ended for sure when the test is done with it.
//  [X] Killed with SIGKILL by the kernel when the test process dies, whatever the reason.
//  [X] Ends with SIGTERM, then SIGKILL after a grace period, on destruction.
//  [X] Exit code, or the signal that ended it.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

class QTemporaryDir;

namespace e2e {

struct ExitStatus {
    bool signalled { false };
    int code { 0 }; // the exit code, or the signal number when signalled

    bool succeeded() const { return !signalled && code == 0; }
    QString describe() const;
};

class ChildProcess {
public:
    // An empty workingDirectory keeps the test's own.
    ChildProcess(const QString& program, const QStringList& arguments,
        const QProcessEnvironment& environment, const QString& workingDirectory = {});
    ~ChildProcess();

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    const QString& program() const { return m_program; }
    qint64 pid() const { return m_pid; }
    bool running() const;

    // Waits up to timeout for the process to end; its status, or none while it still runs.
    std::optional<ExitStatus> waitForExit(std::chrono::milliseconds timeout);

    // SIGTERM, then SIGKILL when it has not ended within grace.
    ExitStatus stop(std::chrono::milliseconds grace = std::chrono::milliseconds(3000));

    QByteArray standardOutput() const;
    QByteArray standardError() const;
    QString standardOutputPath() const;
    QString standardErrorPath() const;

    // Whether a ChildProcess that still exists started pid.
    static bool owns(qint64 pid);

private:
    ExitStatus status() const;

    QString m_program;
    std::unique_ptr<QTemporaryDir> m_logs;
    std::unique_ptr<QProcess> m_process;
    qint64 m_pid { 0 };
};

// Runs a short-lived tool to its end and returns what it wrote on standard output. Throws
// std::runtime_error when it cannot start, does not end within timeout, or fails.
QByteArray runTool(const QString& program, const QStringList& arguments,
    const QProcessEnvironment& environment,
    std::chrono::milliseconds timeout = std::chrono::milliseconds(10000));

// As runTool, but a failing exit is returned rather than thrown.
struct ToolResult {
    ExitStatus status;
    QByteArray output;
    QByteArray error;
};
ToolResult tryTool(const QString& program, const QStringList& arguments,
    const QProcessEnvironment& environment,
    std::chrono::milliseconds timeout = std::chrono::milliseconds(10000));

}

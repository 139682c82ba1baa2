/*
 * Gives each test a fresh X session and collects labelled images in memory while the test runs;
 * they are written to disk only when TearDown finds that a report is wanted. TearDown saves the
 * report before it ends the session, because the report takes a last screenshot and copies the
 * output of programs that the session owns.
 */
#include "SessionTest.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <iostream>

namespace e2e {

void SessionTest::SetUp()
{
    // A report left by an earlier run would otherwise pass for one of this run.
    QDir(reportFolder()).removeRecursively();
    m_session = std::make_unique<XSession>(sessionOptions());
}

// The session is null here when its constructor threw in SetUp; then there is nothing to report.
void SessionTest::TearDown()
{
    // E2E_KEEP_SCREENSHOTS keeps the report of a test that passed too, to look at.
    if ((HasFailure() || qEnvironmentVariableIsSet("E2E_KEEP_SCREENSHOTS")) && m_session)
        saveReport();
    m_session.reset();
}

QString SessionTest::reportFolder()
{
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    QString name = QStringLiteral("%1.%2").arg(QString::fromUtf8(test->test_suite_name()),
        QString::fromUtf8(test->name()));
    // Parameterised tests have slashes in their names, which would make subfolders:
    // "Modes/Menu.Opens/0" becomes "Modes_Menu.Opens_0".
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.-]")), QStringLiteral("_"));
    return QStringLiteral(E2E_REPORT_DIR "/") + name;
}

QImage SessionTest::screenshot(const QString& label)
{
    QImage shot = m_session->screenshot();
    m_screenshots.emplace_back(label, shot);
    return shot;
}

bool SessionTest::waitForScreen(const QString& label, const std::function<bool(const QImage&)>& condition,
    QImage& shot, Clock::duration timeout)
{
    const bool held = m_session->waitForScreen(condition, shot, timeout);
    // Kept after a timeout too, so that the report shows the screen the condition was not met on.
    m_screenshots.emplace_back(label, shot);
    return held;
}

void SessionTest::saveReport()
{
    const QString folder = reportFolder();
    QDir().mkpath(folder);
    int number = 0;
    for (const auto& [label, image] : m_screenshots)
        image.save(QStringLiteral("%1/%2-%3.png").arg(folder).arg(++number, 2, 10, QLatin1Char('0')).arg(label));
    // A screenshot throws when the server gives no image; the output of the programs is still
    // worth saving then.
    try {
        m_session->screenshot().save(folder + QStringLiteral("/last.png"));
    } catch (const std::exception& error) {
        std::cerr << "no last screenshot: " << error.what() << '\n';
    }
    number = 0;
    for (const ChildProcess* program : m_session->programs()) {
        ++number;
        QFile::copy(program->standardOutputPath(), QStringLiteral("%1/program%2.stdout").arg(folder).arg(number));
        QFile::copy(program->standardErrorPath(), QStringLiteral("%1/program%2.stderr").arg(folder).arg(number));
        const QByteArray errors = program->standardError().right(4000);
        if (!errors.isEmpty())
            std::cerr << program->program().toStdString() << " wrote on stderr:\n" << errors.toStdString() << '\n';
    }
    std::cerr << "screenshots and program output of the test: " << folder.toStdString() << '\n';
}

}

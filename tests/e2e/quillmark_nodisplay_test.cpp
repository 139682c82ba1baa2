// Without any display to show its window on, Quillmark says so and ends with a failure code,
// instead of crashing in the toolkit.

#include "ChildProcess.h"
#include "Programs.h"

#include <gtest/gtest.h>

#include <QProcessEnvironment>
#include <QString>

#include <ostream>

using namespace e2e;

namespace {

struct DisplayCase {
    const char* name;
    const char* display;  // nullptr: not set
    const char* platform; // QT_QPA_PLATFORM, nullptr: not set
};

const DisplayCase displayCases[] = {
    { "none_at_all", nullptr, nullptr },
    // A display that is named but where no server listens, as after a closed remote session.
    { "unreachable", ":4095", nullptr },
    { "xcb_asked_without_display", nullptr, "xcb" },
};

void PrintTo(const DisplayCase& c, std::ostream* out)
{
    *out << c.name;
}

class QuillmarkWithoutDisplay : public ::testing::TestWithParam<DisplayCase> {
};

}

TEST_P(QuillmarkWithoutDisplay, SaysSoAndFails)
{
    const DisplayCase& c = GetParam();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : { "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "WIN32_STARTUP_SHOWWINDOW" })
        environment.remove(QString::fromLatin1(name));
    if (c.display)
        environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(c.display));
    if (c.platform)
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QString::fromLatin1(c.platform));

    const auto [program, arguments] = underLauncher(programPath(QStringLiteral("Quillmark")), {});
    ChildProcess quillmark(program, arguments, environment);
    const std::optional<ExitStatus> status = quillmark.waitForExit(std::chrono::seconds(20));
    ASSERT_TRUE(status.has_value()) << "still running without a display";
    const QString errors = QString::fromLocal8Bit(quillmark.standardError());
    EXPECT_FALSE(status->signalled) << status->describe().toStdString() << "\n" << errors.toStdString();
    EXPECT_NE(status->code, 0) << errors.toStdString();
    EXPECT_TRUE(errors.contains(QStringLiteral("display"), Qt::CaseInsensitive)) << errors.toStdString();
    EXPECT_TRUE(errors.contains(QStringLiteral("Quillmark"))) << "the message does not name the program: "
                                                              << errors.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Environments, QuillmarkWithoutDisplay, ::testing::ValuesIn(displayCases),
    [](const ::testing::TestParamInfo<DisplayCase>& info) { return std::string(info.param.name); });

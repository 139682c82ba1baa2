#include "Unit1.h"
#include "leftovers.h"
#include "message_box_watcher.h"
#include "scratch_dir.h"

#include "vcl/SysUtils.h"
#include "vcl/TApplication.h"
#include "vcl/testing.h"

#include <QtGlobal>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>

using namespace vcl;
namespace fs = std::filesystem;

namespace {

// The offscreen platform says for every raise of the window that it cannot; 600 commands
// would bury the test's own output under those lines.
QtMessageHandler previousHandler = nullptr;

void dropOffscreenNotes(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (!message.startsWith(QStringLiteral("This plugin does not support")))
        previousHandler(type, context, message);
}

// A program directory with a blank in it, the current directory elsewhere, and on PATH a
// stand-in for Quillmark that notes its start with one byte and ends at once.
class BatchSoak : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(m_program);
        fs::create_directories(m_tools);
        fs::create_directories(m_current);
        WriteBytes(m_tools / "Quillmark", "#!/bin/sh\nprintf . >> '" + started().string() + "'\n");
        fs::permissions(m_tools / "Quillmark", fs::perms::owner_all);
        m_path = std::getenv("PATH");
        setenv("PATH", (m_tools.string() + ":" + m_path).c_str(), 1);
        m_previousDirectory = fs::current_path();
        fs::current_path(m_current);
        vcl::testing::SetExeName(FromUtf8((m_program / "Tarnwick").string()));
        previousHandler = qInstallMessageHandler(dropOffscreenNotes);
    }

    void TearDown() override
    {
        qInstallMessageHandler(previousHandler);
        vcl::testing::SetExeName(std::nullopt);
        fs::current_path(m_previousDirectory);
        setenv("PATH", m_path.c_str(), 1);
    }

    // Runs batch commands one after another, each to its completion box; each must have run
    // the whole script: Quillmark started, the listing written, the script gone.
    void runCommands(TForm1& form, MessageBoxWatcher& watcher, int commands)
    {
        for (int i = 0; i < commands; ++i) {
            const std::size_t boxes = watcher.Seen().size();
            form.Button1->Click();
            ++m_commands;
            if (watcher.Seen().size() != boxes + 1 || watcher.Seen().back().text != QStringLiteral("終了しました")
                || !fs::exists(listing()) || fs::exists(script()) || fs::file_size(started()) != m_commands) {
                ADD_FAILURE() << "batch command " << m_commands << " did not run its whole road";
                return;
            }
        }
    }

    fs::path script() const { return m_program / "Testbat.BAT"; }
    fs::path listing() const { return m_program / "TestDir.TXT"; }
    fs::path started() const { return m_scratch.Path() / "started"; }
    const fs::path& programDirectory() const { return m_program; }
    const fs::path& currentDirectory() const { return m_current; }

private:
    ScratchDir m_scratch;
    fs::path m_program { m_scratch.Path() / "bin dir" };
    fs::path m_tools { m_scratch.Path() / "tools" };
    fs::path m_current { m_scratch.Path() / "current" };
    std::string m_path;
    fs::path m_previousDirectory;
    std::uintmax_t m_commands { 0 };
};

}

TEST_F(BatchSoak, FiveHundredCommandsLeaveNothingBehind)
{
    TForm1 form(nullptr);
    form.Show();
    MessageBoxWatcher watcher;

    runCommands(form, watcher, 100);
    const soak::Leftovers before = soak::Leftovers::Count();
    const auto start = std::chrono::steady_clock::now();
    runCommands(form, watcher, 500);
    const auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const soak::Leftovers after = soak::Leftovers::Count();
    std::cout << "500 batch commands in " << elapsed << " s; resident " << before.residentKiB << " KiB, then "
              << after.residentKiB << " KiB\n";

    ASSERT_EQ(watcher.Seen().size(), 600u);
    // By design a command leaves its listing and nothing else in the program directory, and
    // nothing in the current directory.
    EXPECT_EQ(soak::CountEntries(programDirectory()), 1);
    EXPECT_EQ(soak::CountEntries(currentDirectory()), 0);
    EXPECT_TRUE(form.Enabled());
    soak::ExpectNothingLeftBehind(before, after, 1024);
}

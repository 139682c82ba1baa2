#include "Unit1.h"
#include "message_box_watcher.h"
#include "scratch_dir.h"

#include "vcl/SysUtils.h"
#include "vcl/TApplication.h"
#include "vcl/testing.h"

#include "linux/ControlWindow.h"

#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/mount.h>

#include <cstdlib>
#include <filesystem>

using namespace vcl;
namespace fs = std::filesystem;

namespace {

// A program directory whose path has spaces and Japanese, a current directory elsewhere, and a
// stand-in for Quillmark on PATH that notes whether the listing was there when it started.
class BatchCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(m_program);
        fs::create_directories(m_tools);
        fs::create_directories(m_current);
        WriteBytes(m_tools / "Quillmark",
            "#!/bin/sh\n"
            "if [ -e \"" + listing().string() + "\" ]; then echo present >> \"" + log().string() + "\"; "
            "else echo absent >> \"" + log().string() + "\"; fi\n"
            "sleep 0.6\n");
        fs::permissions(m_tools / "Quillmark", fs::perms::owner_all);
        // A copy is kept, since the setenv below may invalidate the pointer that getenv returned.
        m_path = std::getenv("PATH");
        setenv("PATH", (m_tools.string() + ":" + m_path).c_str(), 1);
        const char* dataHome = std::getenv("XDG_DATA_HOME");
        m_dataHome = dataHome ? std::optional<std::string>(dataHome) : std::nullopt;
        // The folder used in place of an unwritable program folder then lies in the scratch
        // folder, not in the home of whoever runs the tests.
        setenv("XDG_DATA_HOME", (m_scratch.Path() / "data").c_str(), 1);
        m_previousDirectory = fs::current_path();
        // Differs from the program folder, so the heading of the listing shows which of the two
        // was listed.
        fs::current_path(m_current);
        vcl::testing::SetExeName(FromUtf8((m_program / "Tarnwick").string()));
    }

    // Runs before the members are destroyed, so the process has left the scratch folder by the
    // time ScratchDir removes it.
    void TearDown() override
    {
        vcl::testing::SetExeName(std::nullopt);
        fs::current_path(m_previousDirectory);
        setenv("PATH", m_path.c_str(), 1);
        // A variable that was not set is removed again; setting it to an empty text would not be
        // the same.
        if (m_dataHome)
            setenv("XDG_DATA_HOME", m_dataHome->c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
    }

    fs::path script() const { return m_program / "Testbat.BAT"; }
    fs::path listing() const { return m_program / "TestDir.TXT"; }
    fs::path log() const { return m_scratch.Path() / "quillmark.log"; }
    std::string logText() const { return ReadBytes(log()); }
    const fs::path& programDirectory() const { return m_program; }
    const fs::path& currentDirectory() const { return m_current; }
    fs::path userFolder() const { return m_scratch.Path() / "data" / "Tarnwick"; }
    const fs::path& scratchPath() const { return m_scratch.Path(); }
    fs::path quillmark() const { return m_tools / "Quillmark"; }

private:
    // Must stay the first member: the paths below are built from it, and it is destroyed after
    // them.
    ScratchDir m_scratch;
    fs::path m_program { m_scratch.Path() / "テスト フォルダ" / "bin dir" };
    fs::path m_tools { m_scratch.Path() / "tools" };
    fs::path m_current { m_scratch.Path() / "current" };
    std::string m_path;
    std::optional<std::string> m_dataHome;
    fs::path m_previousDirectory;
};

// Root writes through permissions; a read-only mount it cannot.
bool MountReadOnly(const fs::path& directory)
{
    // The empty mount covers what the directory held; umount brings it back unchanged. On failure
    // errno holds the reason, which the callers print.
    return mount("tmpfs", directory.c_str(), "tmpfs", MS_RDONLY, nullptr) == 0;
}

// The flag starts true and a single look at a disabled window turns it false. With no look at all
// it would stay true, so the count goes with it.
struct Observed {
    bool enabledWhileRunning { true };
    int observations { 0 };
};

// Clicks the button for real while the command runs, and notes whether the window is enabled.
Observed clickAndWatch(TForm1& form, MessageBoxWatcher& watcher)
{
    Observed observed;
    QTimer probe;
    probe.setInterval(50);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        // Once the box is open or has been recorded the command is over, and a further click could
        // start another one.
        if (!watcher.Seen().empty() || QApplication::activeModalWidget())
            return;
        ++observed.observations;
        observed.enabledWhileRunning = observed.enabledWhileRunning && form.Enabled();
        QTest::mouseClick(vcl::WidgetOf(*form.Button1), Qt::LeftButton);
    });
    probe.start();
    // Returns only when the command is done and its box closed. The probe fires from the event
    // loop that turns meanwhile, and it ends with this function, as do the locals it refers to.
    QTest::mouseClick(vcl::WidgetOf(*form.Button1), Qt::LeftButton);
    return observed;
}

}

TEST_F(BatchCommand, RunsTheScriptHiddenWaitsThenReportsTheEnd)
{
    TForm1 form(nullptr);
    form.Show();
    // The second round uses the same window, and finds the listing of the first one in place
    // before it starts.
    for (int command = 1; command <= 2; ++command) {
        MessageBoxWatcher watcher;
        const Observed observed = clickAndWatch(form, watcher);

        // A run of 0.6 seconds has room for about 12 looks at 50 ms; asking for more than 3 leaves
        // a slow machine some slack.
        EXPECT_GT(observed.observations, 3);
        EXPECT_FALSE(observed.enabledWhileRunning);
        ASSERT_EQ(watcher.Seen().size(), 1u);
        const SeenMessageBox& box = watcher.Seen()[0];
        EXPECT_EQ(box.text, QStringLiteral("終了しました"));
        EXPECT_EQ(box.title, QStringLiteral("バッチ処理"));
        EXPECT_EQ(box.icon, QMessageBox::NoIcon);
        EXPECT_EQ(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        EXPECT_TRUE(box.applicationModal);
        EXPECT_TRUE(form.Enabled());

        // The clicks made while it ran started nothing; the listing was gone each time it started.
        std::string expectedLog;
        // After the second command the log must be exactly two "absent" lines. A click that got
        // through would add a line, and a listing left from the first round would read "present".
        for (int i = 0; i < command; ++i)
            expectedLog += "absent\n";
        EXPECT_EQ(logText(), expectedLog);
        EXPECT_FALSE(fs::exists(script()));
        const std::string listed = ReadBytes(listing());
        EXPECT_NE(listed.find(" " + currentDirectory().string() + " のディレクトリ"), std::string::npos) << listed;
    }
}

TEST_F(BatchCommand, AScriptThatCannotBeWrittenShowsTheFileErrorAndStartsNothing)
{
    // arrange() puts the obstacle in place and returns false where this machine does not allow it;
    // the row is then skipped.
    struct Row {
        const char* name;
        std::function<bool()> arrange;
        String message;
    };
    const String scriptPath = FromUtf8(script().string());
    const Row rows[] = {
        { "script is a directory", [&] { return fs::create_directory(script()); },
            u"ファイル \"" + scriptPath + u"\" を作成できません。アクセスが拒否されました." },
        { "read-only directory, and no folder of the user's can be made", [&] {
             WriteBytes(scratchPath() / "file", "not a folder");
             // The data folder would have to lie below a plain file, so making it fails for root
             // too. TearDown restores the variable.
             setenv("XDG_DATA_HOME", (scratchPath() / "file").c_str(), 1);
             return MountReadOnly(programDirectory());
         },
            u"ファイル \"" + FromUtf8((scratchPath() / "file" / "Tarnwick").string())
                + u"\" を作成できません。指定されたパスが見つかりません." },
    };
    for (const auto& row : rows) {
        WriteBytes(listing(), "earlier listing");
        if (!row.arrange()) {
            std::cout << "[  SKIPPED ] " << row.name << ": cannot be arranged here (" << std::strerror(errno) << ")\n";
            fs::remove(listing());
            continue;
        }
        {
            TForm1 form(nullptr);
            // Counted with the form already made, so that the comparison after the click covers
            // only what the command itself created.
            const long objects = vcl::testing::LiveObjects();
            MessageBoxWatcher watcher;
            form.Button1->Click();
            ASSERT_EQ(watcher.Seen().size(), 1u) << row.name;
            EXPECT_EQ(watcher.Seen()[0].text, ToQString(row.message)) << row.name;
            EXPECT_EQ(watcher.Seen()[0].icon, QMessageBox::Critical) << row.name;
            EXPECT_TRUE(form.Enabled()) << row.name;
            // The string list is released too.
            EXPECT_EQ(vcl::testing::LiveObjects(), objects) << row.name;
        }
        EXPECT_FALSE(fs::exists(listing())) << row.name;
        EXPECT_EQ(logText(), "") << row.name;
        // Fails without effect in the row that mounted nothing. The unmount comes before the
        // removal, which could not change a read-only folder, and the removal clears the way for
        // the next row.
        umount(programDirectory().c_str());
        fs::remove_all(script());
    }
}

TEST_F(BatchCommand, AProgramFolderThatCannotBeWrittenKeepsNothingTheUsersFolderServes)
{
    // Written before the mount, so it lies hidden under it while the command runs and can be
    // compared once the mount is gone.
    WriteBytes(listing(), "earlier listing");
    if (!MountReadOnly(programDirectory()))
        GTEST_SKIP() << "no read-only mount can be made here: " << std::strerror(errno);
    {
        TForm1 form(nullptr);
        MessageBoxWatcher watcher;
        form.Button1->Click();
        ASSERT_EQ(watcher.Seen().size(), 1u);
        EXPECT_EQ(watcher.Seen()[0].text, QStringLiteral("終了しました"));
    }
    umount(programDirectory().c_str());
    EXPECT_EQ(logText(), "absent\n");
    // The mask keeps the set-id and sticky bits too, so this asks for exactly 0700.
    EXPECT_EQ((fs::status(userFolder()).permissions() & fs::perms::all), fs::perms::owner_all);
    EXPECT_FALSE(fs::exists(userFolder() / "Testbat.BAT"));
    const std::string listed = ReadBytes(userFolder() / "TestDir.TXT");
    EXPECT_NE(listed.find(" " + currentDirectory().string() + " のディレクトリ"), std::string::npos) << listed;
    EXPECT_EQ(ReadBytes(listing()), "earlier listing");
}

// The script's own last lines never come where its interpreter is stopped first: the command
// removes the script then, and the window serves the next command.
TEST_F(BatchCommand, AScriptWhoseInterpreterWasStoppedIsRemoved)
{
    WriteBytes(quillmark(), "#!/bin/sh\necho started >> \"" + log().string() + "\"\nkill -KILL $PPID\n");
    fs::permissions(quillmark(), fs::perms::owner_all);
    TForm1 form(nullptr);
    form.Show();
    for (int command = 1; command <= 2; ++command) {
        MessageBoxWatcher watcher;
        form.Button1->Click();
        ASSERT_EQ(watcher.Seen().size(), 1u);
        EXPECT_EQ(watcher.Seen()[0].text, QStringLiteral("終了しました"));
        // symlink_status does not follow links, so even a link that leads nowhere would count as
        // left behind.
        EXPECT_FALSE(fs::exists(fs::symlink_status(script()))) << "the script stayed behind";
        EXPECT_FALSE(fs::exists(listing())) << "the listing line ran";
        EXPECT_TRUE(form.Enabled());
    }
    EXPECT_EQ(logText(), "started\nstarted\n");
}

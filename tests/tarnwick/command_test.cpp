#include "Unit1.h"
#include "message_box_watcher.h"
#include "scratch_dir.h"

#include "vcl/TApplication.h"
#include "qt/ControlWindow.h"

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
        m_path = std::getenv("PATH");
        setenv("PATH", (m_tools.string() + ":" + m_path).c_str(), 1);
        m_previousDirectory = fs::current_path();
        fs::current_path(m_current);
        Application->SetExeNameForTesting(FromUtf8((m_program / "Tarnwick").string()));
    }

    void TearDown() override
    {
        Application->SetExeNameForTesting(std::nullopt);
        fs::current_path(m_previousDirectory);
        setenv("PATH", m_path.c_str(), 1);
    }

    fs::path script() const { return m_program / "Testbat.BAT"; }
    fs::path listing() const { return m_program / "TestDir.TXT"; }
    fs::path log() const { return m_scratch.Path() / "quillmark.log"; }
    std::string logText() const { return ReadBytes(log()); }
    const fs::path& programDirectory() const { return m_program; }
    const fs::path& currentDirectory() const { return m_current; }

private:
    ScratchDir m_scratch;
    fs::path m_program { m_scratch.Path() / "テスト フォルダ" / "bin dir" };
    fs::path m_tools { m_scratch.Path() / "tools" };
    fs::path m_current { m_scratch.Path() / "current" };
    std::string m_path;
    fs::path m_previousDirectory;
};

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
        if (!watcher.Seen().empty() || QApplication::activeModalWidget())
            return;
        ++observed.observations;
        observed.enabledWhileRunning = observed.enabledWhileRunning && form.Enabled();
        QTest::mouseClick(vcl::WidgetOf(*form.Button1), Qt::LeftButton);
    });
    probe.start();
    QTest::mouseClick(vcl::WidgetOf(*form.Button1), Qt::LeftButton);
    return observed;
}

}

TEST_F(BatchCommand, RunsTheScriptHiddenWaitsThenReportsTheEnd)
{
    TForm1 form(nullptr);
    form.Show();
    for (int command = 1; command <= 2; ++command) {
        MessageBoxWatcher watcher;
        const Observed observed = clickAndWatch(form, watcher);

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
    struct Row {
        const char* name;
        std::function<bool()> arrange;
        String message;
    };
    const String scriptPath = FromUtf8(script().string());
    const Row rows[] = {
        { "script is a directory", [&] { return fs::create_directory(script()); },
            u"ファイル \"" + scriptPath + u"\" を作成できません。アクセスが拒否されました." },
        { "full disk", [&] { fs::create_symlink("/dev/full", script()); return true; },
            u"ファイル \"" + scriptPath + u"\" への書き込みでエラーが発生しました。ディスクに十分な空き領域がありません." },
        { "read-only directory", [&] {
             // Root writes through permissions; a read-only mount it cannot.
             return mount("tmpfs", programDirectory().c_str(), "tmpfs", MS_RDONLY, nullptr) == 0;
         },
            u"ファイル \"" + scriptPath + u"\" を作成できません。メディアは書き込み禁止になっています." },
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
            const long objects = TObject::LiveObjects();
            MessageBoxWatcher watcher;
            form.Button1->Click();
            ASSERT_EQ(watcher.Seen().size(), 1u) << row.name;
            EXPECT_EQ(watcher.Seen()[0].text, ToQString(row.message)) << row.name;
            EXPECT_EQ(watcher.Seen()[0].icon, QMessageBox::Critical) << row.name;
            EXPECT_TRUE(form.Enabled()) << row.name;
            // The string list is released too.
            EXPECT_EQ(TObject::LiveObjects(), objects) << row.name;
        }
        EXPECT_FALSE(fs::exists(listing())) << row.name;
        EXPECT_EQ(logText(), "") << row.name;
        umount(programDirectory().c_str());
        fs::remove_all(script());
    }
}

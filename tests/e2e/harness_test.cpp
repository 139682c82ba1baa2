// The harness itself, proven on a probe window whose every pixel and effect is known: if these
// fail, no other end-to-end result can be trusted.

#include "Ink.h"
#include "SessionTest.h"
#include "Window.h"

#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <cerrno>
#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace e2e;

namespace {

const QRect probeRedSquare(10, 70, 30, 30);
const QRect probeButton(130, 10, 100, 30);

QRect redBounds(const QImage& image)
{
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == qRgb(255, 0, 0))
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

int linesIn(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return int(file.readAll().count('\n'));
}

// Whether an X server accepts connections on the socket at path: one left behind by a server
// that ended refuses them.
bool serverListensOn(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (std::size_t(name.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return false;
    const bool connected = ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(socket);
    return connected;
}

bool processGone(qint64 pid)
{
    // A zombie still answers kill(pid, 0), so this also proves that the process was reaped.
    return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

class HarnessTest : public SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        ASSERT_TRUE(m_files.isValid());
        m_output = m_files.filePath(QStringLiteral("clicks.txt"));
    }

    QTemporaryDir m_files;
    QString m_output;
};

}

TEST_F(HarnessTest, WindowGeometryMatchesTheScreenshotToThePixel)
{
    ChildProcess& probe = session().launch(QStringLiteral(E2E_PROBE_WINDOW), { m_output });
    const Window window = Window::find(session(), probe.pid(), QStringLiteral("Probe"));
    EXPECT_EQ(window.title(), QStringLiteral("Probe"));

    QImage shot;
    ASSERT_TRUE(waitForScreen(QStringLiteral("shown"),
        [&](const QImage& image) { return !redBounds(window.clientImage(image)).isNull(); }, shot));
    const QRect client = window.clientRect();
    EXPECT_EQ(client.size(), QSize(240, 120));
    EXPECT_TRUE(window.viewable());
    EXPECT_EQ(redBounds(window.clientImage(shot)), probeRedSquare);
    EXPECT_EQ(redBounds(shot), probeRedSquare.translated(client.topLeft()));

    // openbox draws a title bar above the client area and reports it.
    const std::optional<FrameExtents> frame = window.frameExtents();
    ASSERT_TRUE(frame.has_value());
    EXPECT_GT(frame->top, 0);
    EXPECT_EQ(window.outerRect().height(), client.height() + frame->top + frame->bottom);
    EXPECT_EQ(window.wmState(), QStringLiteral("Normal"));
    EXPECT_TRUE(window.active());
}

TEST_F(HarnessTest, ClicksLandAtClientCoordinates)
{
    ChildProcess& probe = session().launch(QStringLiteral(E2E_PROBE_WINDOW), { m_output });
    const Window window = Window::find(session(), probe.pid(), QStringLiteral("Probe"));
    QImage shot;
    ASSERT_TRUE(waitForScreen(QStringLiteral("shown"),
        [&](const QImage& image) { return !findInk(window.clientImage(image), probeButton).empty(); }, shot));

    window.click(probeRedSquare.center());
    window.click(probeButton.center());
    ASSERT_TRUE(waitUntil(5s, [&] { return linesIn(m_output) >= 1; }));
    window.click(probeButton.center());
    ASSERT_TRUE(waitUntil(5s, [&] { return linesIn(m_output) >= 2; }));

    // The click on the square and any doubled click would have shown by now, since a
    // clicked line is written before the next click is even sent.
    window.click(probeRedSquare.center());
    screenshot(QStringLiteral("clicked"));
    EXPECT_EQ(linesIn(m_output), 2);
    EXPECT_TRUE(probe.running());
}

TEST_F(HarnessTest, CloseThroughTheWindowManagerEndsTheProgram)
{
    ChildProcess& probe = session().launch(QStringLiteral(E2E_PROBE_WINDOW), { m_output });
    const Window window = Window::find(session(), probe.pid(), QStringLiteral("Probe"));
    window.requestClose();
    const std::optional<ExitStatus> status = probe.waitForExit(10s);
    ASSERT_TRUE(status.has_value()) << "the probe is still running";
    EXPECT_TRUE(status->succeeded()) << status->describe().toStdString();
}

TEST_F(HarnessTest, SessionsSideBySideGetDisplaysOfTheirOwn)
{
    XSession second;
    EXPECT_NE(second.display(), session().display());
    ChildProcess& probe = second.launch(QStringLiteral(E2E_PROBE_WINDOW), { m_output });
    EXPECT_TRUE(Window::find(second, probe.pid(), QStringLiteral("Probe")).viewable());
    EXPECT_FALSE(Window::tryFind(session(), probe.pid()).has_value());
}

TEST(XSessionTeardown, LeavesNoProcessBehind)
{
    qint64 server = 0;
    qint64 windowManager = 0;
    qint64 program = 0;
    qint64 orphan = 0;
    QString socket;
    QTemporaryDir files;
    ASSERT_TRUE(files.isValid());
    const QString orphanPid = files.filePath(QStringLiteral("orphan.pid"));
    {
        XSession session;
        server = session.server().pid();
        windowManager = session.windowManager()->pid();
        socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(session.display().mid(1));
        EXPECT_TRUE(QFile::exists(socket));
        program = session.launch(QStringLiteral(E2E_PROBE_WINDOW), { files.filePath(QStringLiteral("clicks.txt")) }).pid();
        // A program that leaves a child of its own behind when it ends.
        ChildProcess& parent = session.launch(QStringLiteral("sh"),
            { QStringLiteral("-c"), QStringLiteral("sleep 600 & echo $! > '%1'").arg(orphanPid) });
        ASSERT_TRUE(parent.waitForExit(10s).has_value());
        QFile pidFile(orphanPid);
        ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
        orphan = pidFile.readAll().trimmed().toLongLong();
        ASSERT_GT(orphan, 0);
        EXPECT_FALSE(processGone(orphan));
    }
    EXPECT_TRUE(processGone(server));
    EXPECT_TRUE(processGone(windowManager));
    EXPECT_TRUE(processGone(program));
    EXPECT_TRUE(processGone(orphan));
    // Another session may take the freed display number at once and make the socket anew; a
    // socket left behind is one that no server listens on.
    EXPECT_TRUE(waitUntil(2s, [&] { return !QFile::exists(socket) || serverListensOn(socket); }))
        << socket.toStdString() << " is left behind";
}

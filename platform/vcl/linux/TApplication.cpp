#include "vcl/TApplication.h"
#include "vcl/SysUtils.h"
#include "vcl/TForm.h"

#include "linux/ControlWindow.h"
#include "linux/IconFile.h"
#include "linux/WindowDestroyedFilter.h"
#include "linux/X11.h"

#include "win32/filename.h"
#include "win32/qt.h"
#include "win32/startup.h"
#include "win32/window.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QFile>
#include <QIcon>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace vcl {

namespace {

// QApplication keeps a reference to its arguments for its whole life. The programs take
// no arguments of their own, so the toolkit sees only the program's name, from which it names
// the window class that desktops match against the program's desktop entry, and the window
// system chosen below.
int toolkitArgc = 1;
std::string toolkitProgram;
char platformOption[] = "-platform";
char* toolkitArgv[] = { nullptr, nullptr, nullptr, nullptr };

bool isSet(const char* variable)
{
    const char* value = std::getenv(variable);
    return value && *value;
}

bool hasDisplay() { return isSet("DISPLAY") || isSet("WAYLAND_DISPLAY") || isSet("QT_QPA_PLATFORM"); }

// The window system, unless the user named one in QT_QPA_PLATFORM. Where a Wayland session
// also offers an X display (XWayland), the windows go through X: there a window is centred
// where the program puts it and comes to the front when the program asks, while a Wayland
// compositor places windows and hands out the focus as it decides. Wayland itself where it is
// the only one; the other is tried where the first cannot be reached.
const char* chosenWindowSystem()
{
    if (isSet("QT_QPA_PLATFORM"))
        return nullptr;
    if (isSet("DISPLAY"))
        return "xcb;wayland";
    if (isSet("WAYLAND_DISPLAY"))
        return "wayland;xcb";
    return nullptr;
}

QtMessageHandler previousHandler = nullptr;

// The toolkit ends the process when no window system can be reached; say so plainly first.
void toolkitMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtFatalMsg && message.contains(QLatin1String("platform plugin"))) {
        std::fprintf(stderr, "%s: cannot open a window: no usable display (%s)\n",
            ToUtf8(ExtractFileName(win32::ExecutablePath())).c_str(), qPrintable(message.section(QLatin1Char('\n'), 0, 0)));
        std::_Exit(1);
    }
    if (previousHandler)
        previousHandler(type, context, message);
}

// The program's icon, MAINICON, is a resource of the program; a program without one keeps the
// toolkit's default. Windows get its images up to 48 pixels: the large one, for the desktop's
// menus, comes from the icon theme, and decoding it would slow every start.
void setApplicationIcon()
{
    QFile file(QStringLiteral(":/icons/MAINICON.ico"));
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QIcon icon = SmallImagesOf(file.readAll());
    if (!icon.isNull())
        QApplication::setWindowIcon(icon);
}

}

TApplication::TApplication()
    : TComponent(nullptr)
{
}

struct TApplication::Toolkit {
    Toolkit(int& argc, char** argv)
        : application(argc, argv)
    {
        application.installNativeEventFilter(&windowDestroyed);
    }
    QApplication application;
    WindowDestroyedFilter windowDestroyed;
};

TApplication::~TApplication() = default;

void TApplication::Initialize()
{
    m_startupShow = win32::TakeStartupShowWindow();
    if (QApplication::instance())
        return;
    if (!hasDisplay()) {
        std::fprintf(stderr, "%s: cannot open a window: no display (neither DISPLAY nor WAYLAND_DISPLAY is set)\n",
            ToUtf8(ExtractFileName(ExeName())).c_str());
        std::exit(1);
    }
    toolkitProgram = ToUtf8(ExtractFileName(win32::ExecutablePath()));
    if (toolkitProgram.empty())
        toolkitProgram = program_invocation_short_name;
    toolkitArgv[0] = toolkitProgram.data();
    if (const char* windowSystem = chosenWindowSystem()) {
        toolkitArgv[1] = platformOption;
        toolkitArgv[2] = const_cast<char*>(windowSystem);
        toolkitArgc = 3;
    }
    previousHandler = qInstallMessageHandler(toolkitMessage);
    m_toolkit = std::make_unique<Toolkit>(toolkitArgc, toolkitArgv);
    qInstallMessageHandler(previousHandler);
    QApplication::setQuitOnLastWindowClosed(false);
    // The program's desktop entry, which names it in lower case.
    QGuiApplication::setDesktopFileName(QStringLiteral(VCL_DESKTOP_ID_PREFIX) + QString::fromStdString(toolkitProgram).toLower());
    // Answered while the icon and the main form's description are read.
    LookUpFrameExtentsSupport();
    setApplicationIcon();
}

void TApplication::RunMessageLoop() { QApplication::exec(); }

void TApplication::StopToolkit()
{
    // The toolkit's Wayland connection (Qt 6.4) now and then never finishes tearing down: its
    // event thread waits for a read that the main thread no longer does. On Wayland the
    // process therefore ends here, its own objects released, without taking the toolkit
    // apart; the compositor drops the connection with the process.
    if (m_toolkit && QGuiApplication::platformName() == QLatin1String("wayland")) {
        std::fflush(nullptr);
        std::_Exit(m_exitCode);
    }
    m_toolkit.reset();
}

void TApplication::Terminate()
{
    m_terminated = true;
    if (m_running)
        QApplication::quit();
}

void TApplication::ProcessMessages()
{
    // One pass dispatches what was pending when it began; what those events post in turn is
    // pending too, so the passes go on until one finds nothing. The bound keeps a timer that
    // is always due from holding the caller for ever.
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher)
        return;
    for (int pass = 0; pass < 1000; ++pass) {
        QCoreApplication::sendPostedEvents();
        if (!dispatcher->processEvents(QEventLoop::AllEvents))
            break;
    }
}

int TApplication::ShowMessageBox(HWND owner, const String& text, const String& caption, int flags)
{
    return MessageBoxW(owner, text.c_str(), caption.c_str(), UINT(flags));
}

String ApplicationTitle(const String& exeName)
{
    // Where the executable's path cannot be read (one longer than the system takes), the name
    // the program was started under stands in for it.
    String name = ExtractFileName(exeName.empty() ? win32::FromFileName(program_invocation_short_name) : exeName);
    if (auto dot = name.find(u'.'); dot != String::npos)
        name.resize(dot);
    if (name.size() > 1) {
        name = name.substr(0, 1) + win32::FromQString(win32::ToQString(name).mid(1).toLower());
    }
    return name;
}

}

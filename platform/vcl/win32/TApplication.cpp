/*
 * Runs the application on the thread's Win32 message queue. RunMessageLoop and ProcessMessages
 * pass messages through one dispatch, which offers them to the form's dialog keyboard handling
 * first. ProcessMessages and Terminate set m_terminated, which the loop checks before waiting
 * again.
 */
#include "vcl/TApplication.h"
#include "vcl/SysUtils.h"
#include "vcl/TForm.h"

#include "ControlWindow.h"

#include "win32/startup.h"

#include <commctrl.h>

namespace vcl {

namespace {

// Tab moves between a form's controls, as in a dialog.
bool dialogMessage(MSG& message)
{
    HWND root = message.hwnd ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
    return root && dynamic_cast<TForm*>(ControlOfWindow(root)) && IsDialogMessageW(root, &message);
}

void dispatch(MSG& message)
{
    // IsDialogMessageW has already dispatched what it handles; going on would deliver the message
    // twice.
    if (dialogMessage(message))
        return;
    TranslateMessage(&message);
    DispatchMessageW(&message);
}

}

// The system keeps the windows and the message queue; nothing of the toolkit's is ours to hold.
struct TApplication::Toolkit { };

TApplication::TApplication()
    : TComponent(nullptr)
{
}

TApplication::~TApplication() = default;

void TApplication::Initialize()
{
    m_startupShow = win32::TakeStartupShowWindow();
    const INITCOMMONCONTROLSEX controls { sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES };
    InitCommonControlsEx(&controls);
}

void TApplication::RunMessageLoop()
{
    MSG message;
    // GetMessageW gives 0 for WM_QUIT and -1 on failure; both end the loop.
    while (!m_terminated && GetMessageW(&message, nullptr, 0, 0) > 0)
        dispatch(message);
}

void TApplication::Finalize()
{
    // Cleared first, so that a message box shown during destruction cannot ask a released form for
    // its window.
    m_mainForm = nullptr;
    DestroyComponents();
}

void TApplication::Terminate()
{
    m_terminated = true;
    if (m_running)
        PostQuitMessage(m_exitCode);
}

void TApplication::ProcessMessages()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // PM_REMOVE has taken WM_QUIT off the queue, so the flag must carry it to
            // RunMessageLoop.
            m_terminated = true;
            return;
        }
        dispatch(message);
    }
}

int TApplication::MessageBox(const String& text, const String& caption, int flags)
{
    HWND owner = GetActiveWindow();
    if (!owner && m_mainForm)
        owner = m_mainForm->Handle();
    return MessageBoxW(owner, text.c_str(), caption.c_str(), UINT(flags));
}

String ApplicationTitle(const String& exeName)
{
    // C:\Tools\MyApp.Test.exe becomes MyApp.Test.exe, then MyApp, then Myapp.
    String name = ExtractFileName(exeName);
    if (auto dot = name.find(u'.'); dot != String::npos)
        name.resize(dot);
    if (name.size() > 1)
        CharLowerBuffW(reinterpret_cast<wchar_t*>(name.data() + 1), DWORD(name.size() - 1));
    return name;
}

}

#include "vcl/TApplication.h"
#include "vcl/SysUtils.h"
#include "vcl/TForm.h"

#include "windows/ControlWindow.h"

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
    if (dialogMessage(message))
        return;
    TranslateMessage(&message);
    DispatchMessageW(&message);
}

// Whether the foreground window is one of this program's.
bool inTheForeground()
{
    DWORD process = 0;
    const HWND foreground = GetForegroundWindow();
    return foreground && GetWindowThreadProcessId(foreground, &process) && process == GetCurrentProcessId();
}

// Brings the owner of a box to the front, with the keyboard, where the program is not in the
// foreground: a window shown anew is let come to the front where one asking to is not.
void bringToTheFront(HWND owner)
{
    if (!owner || !IsWindowVisible(owner) || IsIconic(owner))
        return;
    ShowWindow(owner, SW_HIDE);
    ShowWindow(owner, SW_SHOW);
    SetForegroundWindow(owner);
}

}

// The system keeps the windows and the message queue; what is ours is whether the program was
// in the foreground when it last handled its messages: a call that brings a window to the
// front may leave the system believing it is while another window stays in front with the
// keyboard (as under a window manager that keeps programs from taking the focus).
struct TApplication::Toolkit {
    bool foreground { true };
};

TApplication::TApplication()
    : TComponent(nullptr)
    , m_toolkit(std::make_unique<Toolkit>())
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
    while (!m_terminated && GetMessageW(&message, nullptr, 0, 0) > 0) {
        dispatch(message);
        m_toolkit->foreground = inTheForeground();
    }
}

// The system keeps the windows and the message queue: nothing to take apart.
void TApplication::StopToolkit() { }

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
            m_terminated = true;
            return;
        }
        dispatch(message);
    }
    m_toolkit->foreground = inTheForeground();
}

int TApplication::ShowMessageBox(HWND owner, const String& text, const String& caption, int flags)
{
    // Otherwise the box would open behind the window the user works in, and the keys meant for
    // it would go there.
    if (!m_toolkit->foreground) {
        bringToTheFront(owner);
        // The window manager answers the window's new show in its own time; the box comes
        // after that, so that the focus does not move on from it. Nothing is handled
        // meanwhile: a click then is the box's to refuse.
        const ULONGLONG settled = GetTickCount64() + 200;
        for (ULONGLONG now = GetTickCount64(); now < settled; now = GetTickCount64()) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, DWORD(settled - now), QS_ALLINPUT);
            MSG message;
            PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
        }
    }
    return MessageBoxW(owner, text.c_str(), caption.c_str(), UINT(flags) | MB_SETFOREGROUND);
}

String ApplicationTitle(const String& exeName)
{
    String name = ExtractFileName(exeName);
    if (auto dot = name.find(u'.'); dot != String::npos)
        name.resize(dot);
    if (name.size() > 1)
        CharLowerBuffW(reinterpret_cast<wchar_t*>(name.data() + 1), DWORD(name.size() - 1));
    return name;
}

}

#include "vcl/TApplication.h"
#include "vcl/TForm.h"
#include "vcl/testing.h"

#include "win32/filename.h"
#include "win32/window.h"

namespace vcl {

namespace {

std::optional<String> exeNameForTesting;

}

// Made once and never destroyed. The toolkit may end the process itself with exit() from
// inside the loop (Qt does when its display connection is lost); the exit handlers that then
// run must find no form or toolkit object of ours to take apart, since the toolkit's own
// state is already going. On a normal end, Run releases the forms and the toolkit before
// main returns (Finalize), and what is left here holds nothing.
TApplication* const Application = new TApplication;

void testing::SetExeName(std::optional<String> exeName) { exeNameForTesting = std::move(exeName); }

void TApplication::AdoptForm(TForm* form)
{
    if (!m_mainForm)
        m_mainForm = form;
}

int TApplication::Run()
{
    if (!m_terminated && m_mainForm) {
        m_running = true;
        m_mainForm->Show();
        if (!m_terminated)
            RunMessageLoop();
        m_running = false;
    } else if (!m_mainForm) {
        m_exitCode = 1;
    }
    Finalize();
    return m_exitCode;
}

void TApplication::Finalize()
{
    m_mainForm = nullptr;
    DestroyComponents();
    StopToolkit();
}

int TApplication::MessageBox(const String& text, const String& caption, int flags)
{
    HWND owner = GetActiveWindow();
    if (!owner && m_mainForm)
        owner = m_mainForm->Handle();
    return ShowMessageBox(owner, text, caption, flags);
}

String TApplication::ExeName() const { return exeNameForTesting.value_or(win32::ExecutablePath()); }

String TApplication::Title() const { return ApplicationTitle(ExeName()); }

void TApplication::Dispatch(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (...) {
        HandleException(std::current_exception());
    }
}

void TApplication::HandleException(const std::exception_ptr& error)
{
    MessageBox(ErrorBoxText(error), Title(), MB_OK | MB_ICONSTOP);
}

}

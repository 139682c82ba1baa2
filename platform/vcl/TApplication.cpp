#include "vcl/TApplication.h"
#include "vcl/TForm.h"
#include "vcl/testing.h"

#include "win32/filename.h"
#include "win32/window.h"

namespace vcl {

namespace {

std::optional<String> exeNameForTesting;

}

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

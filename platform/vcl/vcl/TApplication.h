#pragma once
// The application object.
//  [X] Initialize: starts the toolkit; without any display, a clear message and exit code 1.
//  [X] MainFormOnTaskBar; CreateForm (the first form created becomes the main form).
//  [X] Run: the message loop until the main form is closed; returns the exit code.
//  [X] ProcessMessages: dispatches pending messages, and those they post in turn, until none
//      is left (at most 1000 passes, so that a timer that is always due cannot hold it).
//  [X] MessageBox: modal, owned by the active window, other windows disabled meanwhile.
//  [X] ExeName, Title (the file name cut before its first '.', the rest after the first
//      character in lower case).
//  [X] HandleException: the framework error box (stop icon, OK).
//  [X] The show state asked for at start: maximised, minimised without activation, or normal.
//  [X] On an X11 display, the main form's window destroyed by another client ends the program,
//      as closing it does.
//  [X] Lives as long as the process: where the window system's library ends the process itself
//      (on Linux, Qt's exit() when the display connection is lost), no form or object of that
//      library is taken apart after it.
//  [ ] Hints, help, idle events, OnException.

#include "vcl/TComponent.h"

#include "win32/types.h"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vcl {

class TForm;

class TApplication : public TComponent {
public:
    TApplication();
    ~TApplication() override;

    void Initialize();
    bool MainFormOnTaskBar { false };

    template<typename Form>
    void CreateForm(Form*& reference)
    {
        try {
            reference = new Form(this);
            AdoptForm(reference);
        } catch (...) {
            reference = nullptr;
            HandleException(std::current_exception());
            Terminate();
        }
    }

    int Run();
    void Terminate();
    void ProcessMessages();

    int MessageBox(const String& text, const String& caption, int flags = 0);

    String ExeName() const;
    String Title() const;
    TForm* MainForm() const { return m_mainForm; }

    // Runs an event handler; an exception that leaves it is shown in the error box.
    void Dispatch(const std::function<void()>& handler);
    // Shows the framework error box for the exception.
    void HandleException(const std::exception_ptr& error);

    // The show state taken from the start-up channel at Initialize, if one was asked for.
    std::optional<unsigned> StartupShowWindow() const { return m_startupShow; }

    // Releases the forms and stops the toolkit; Run does it when its loop ends.
    void Finalize();

private:
    void AdoptForm(TForm* form);
    // The toolkit's message loop: until Terminate.
    void RunMessageLoop();
    // Takes the toolkit apart, once the forms are gone.
    void StopToolkit();
    // The message box itself, owned by the window chosen for it.
    int ShowMessageBox(HWND owner, const String& text, const String& caption, int flags);

    // The backend's state of the running toolkit.
    struct Toolkit;
    std::unique_ptr<Toolkit> m_toolkit;
    TForm* m_mainForm { nullptr };
    std::optional<unsigned> m_startupShow;
    bool m_terminated { false };
    bool m_running { false };
    int m_exitCode { 0 };
};

extern TApplication* const Application;

// The application title for an executable's path: its file name cut before the first '.',
// every character after the first in lower case. For an empty path (one that could not be
// read), the name the program was started under.
String ApplicationTitle(const String& exeName);

}

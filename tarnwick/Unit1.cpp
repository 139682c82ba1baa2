#include "Unit1.h"
#include "ScriptDirectory.h"

#include "BatchQuoting.h"

#include "vcl/SysUtils.h"
#include "vcl/TApplication.h"
#include "vcl/TStringList.h"

#include "win32/codepage.h"
#include "win32/error.h"
#include "win32/process.h"
#include "win32/startup.h"
#include "win32/window.h"

#include <exception>
#include <memory>

using namespace vcl;

TForm1* Form1 = nullptr;

namespace {

// Puts the window back into use when the command fails before its wait.
class EnableOnFailure {
public:
    explicit EnableOnFailure(TForm* form)
        : m_form(form)
    {
    }
    ~EnableOnFailure()
    {
        if (std::uncaught_exceptions() > m_exceptions)
            m_form->SetEnabled(true);
    }

private:
    TForm* m_form;
    int m_exceptions { std::uncaught_exceptions() };
};

// The directory goes into the script's listing line, which the interpreter reads as a
// command: it must be one line, with no quotation mark (the interpreter drops those, and the
// listing and "DEL %0" would then name another file), and the code page must carry every
// character exactly. An empty one means the executable's path could not be read; the
// script would land in the current directory.
void CheckScriptDirectory(const String& Directory)
{
    if (Directory.empty())
        throw Exception(u"バッチ ファイルを作成するフォルダーがわかりません。実行ファイルのパスを読み取れません");
    for (char16_t c : Directory) {
        if (c < 0x20 || c == 0x7F)
            throw Exception(u"フォルダー \"" + Directory + u"\" にはバッチ ファイルを作成できません。パスに改行などの制御文字が含まれています");
        if (c == u'"')
            throw Exception(u"フォルダー \"" + Directory + u"\" にはバッチ ファイルを作成できません。パスに二重引用符 (\") が含まれています");
    }
    if (const size_t unsafe = Directory.find_first_of(ScriptDirectorySystem::InterpreterUnsafeCharacters);
        unsafe != String::npos)
        throw Exception(u"フォルダー \"" + Directory + u"\" にはバッチ ファイルを作成できません。パスにコマンド インタープリターが安全に扱えない文字 ("
            + Directory.substr(unsafe, 1) + u") が含まれています");
    if (!win32::FitsAnsiExactly(Directory))
        throw Exception(u"フォルダー \"" + Directory
            + u"\" にはバッチ ファイルを作成できません。パスにシステムの文字コード (" + FromUtf8(win32::AnsiCodeSet())
            + u") で表せない文字が含まれています");
}

}

TForm1::TForm1(TComponent* Owner)
    : TForm(Owner)
{
    ReadDescription(u"TForm1", u"Unit1.dfm", { Field(u"Button1", Button1) },
        { Handler(u"Button1Click", this, &TForm1::Button1Click) });
}

void TForm1::Button1Click(TObject*)
{
    SetEnabled(false);
    String script;
    {
        EnableOnFailure guard(this);
        script = WriteBatchScript(ScriptDirectory(ExtractFilePath(Application->ExeName())));
        if (RunProcessAndWait(ScriptCommandLine(script), SW_HIDE) == -1) {
            // Nothing ran: the script would stay behind, and the user learn nothing.
            const DWORD error = GetLastError();
            DeleteFile(script);
            throw Exception(u"バッチ ファイル \"" + script + u"\" を実行できません。" + SysErrorMessage(error));
        }
    }
    // The script deletes itself as its fourth line; where its interpreter was stopped before
    // that, it goes here.
    DeleteFile(script);
    SetEnabled(true);
    SetForegroundWindow(Handle());
    Application->MessageBox(u"終了しました", u"バッチ処理", MB_OK);
    SetForegroundWindow(Handle());
}

String WriteBatchScript(const String& Directory)
{
    CheckScriptDirectory(Directory);
    const String script = Directory + u"Testbat.BAT";
    const String listing = Directory + u"TestDir.TXT";

    DeleteFile(listing);

    // Made anew, so that nothing that stood at its name is opened.
    auto lines = std::make_unique<TStringList>();
    lines->Add(u"Quillmark.exe");
    lines->Add(u"CD D:\\");
    lines->Add(ListingLine(listing));
    lines->Add(u"DEL %0");
    lines->Add(u"EXIT");
    lines->SaveToNewFile(script);
    return script;
}

std::int32_t RunProcessAndWait(const String& CommandLine, int ShowWindow)
{
    STARTUPINFOW startupInfo {};
    startupInfo.cb = sizeof startupInfo;
    startupInfo.dwFlags = STARTF_USESHOWWINDOW;
    startupInfo.wShowWindow = WORD(ShowWindow);
    PROCESS_INFORMATION processInformation {};

    String commandLine = CommandLine;
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS | CREATE_NEW_CONSOLE,
            nullptr, nullptr, &startupInfo, &processInformation))
        return -1;

    while (WaitForSingleObject(processInformation.hProcess, 100) == WAIT_TIMEOUT)
        Application->ProcessMessages();

    std::int32_t result = 0;
    DWORD exitCode = 0;
    if (GetExitCodeProcess(processInformation.hProcess, &exitCode))
        result = std::int32_t(exitCode);
    CloseHandle(processInformation.hProcess);
    CloseHandle(processInformation.hThread);
    return result;
}

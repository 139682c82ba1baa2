/* Starts a program with the show state of the start-up record set as given, and ends without
   waiting for it; for the end-to-end tests under Wine, whose own start command knows only a
   few show states.

     e2e_start_shown SHOW PROGRAM.exe */

#include <windows.h>

#include <stdlib.h>

int wmain(int argc, wchar_t** argv)
{
    if (argc != 3)
        return 2;
    STARTUPINFOW startup = { 0 };
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = (WORD)wcstol(argv[1], NULL, 10);
    PROCESS_INFORMATION process = { 0 };
    if (!CreateProcessW(argv[2], NULL, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process))
        return 1;
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return 0;
}

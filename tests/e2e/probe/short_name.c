/* Prints the short (8.3) form of a path as the system gives it, in UTF-8; for the end-to-end
   tests under Wine, which start a program by that name.

     e2e_short_name PATH */

#include <windows.h>

#include <stdio.h>

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2)
        return 2;
    wchar_t shortPath[MAX_PATH];
    const DWORD length = GetShortPathNameW(argv[1], shortPath, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return 1;
    char text[4 * MAX_PATH];
    const int size = WideCharToMultiByte(CP_UTF8, 0, shortPath, (int)length, text, (int)sizeof text, NULL, NULL);
    fwrite(text, 1, (size_t)size, stdout);
    return 0;
}

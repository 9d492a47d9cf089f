// Stands in for the Windows help program, of which the hyperlink takes only its hand cursor
// (resource 106); the tests put it in the Windows folder as "winhlp32.exe".

#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    return 0;
}

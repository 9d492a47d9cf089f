// The program's entry point, linked into the program itself (the LarkAfxMain object
// library): Windows starts a GUI program at WinMain, which hands over to AfxWinMain with
// the wide command line after the program's own name.

#include "afxwin.h"

namespace {

LPWSTR CommandLineTail()
{
    LPWSTR line = ::GetCommandLineW();
    const bool quoted = *line == L'"';
    if (quoted)
        ++line;
    while (*line != L'\0' && (quoted ? *line != L'"' : *line > L' '))
        ++line;
    if (quoted && *line == L'"')
        ++line;
    while (*line != L'\0' && *line <= L' ')
        ++line;
    return line;
}

} // namespace

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR, int nCmdShow)
{
    return AfxWinMain(hInstance, hPrevInstance, CommandLineTail(), nCmdShow);
}

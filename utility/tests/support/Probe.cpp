// A second process for the library's tests:
//   Probe messages FILE   writes the three registered message numbers into FILE
//   Probe exit CODE       ends with CODE
//   Probe console         gives itself a console and prints to it

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <cstdlib>

#include "MsgWnd.h"
#include "Util.h"

int wmain(int argc, wchar_t** argv)
{
    if (argc == 3 && wcscmp(argv[1], L"messages") == 0) {
        FILE* out = _wfopen(argv[2], L"w");
        if (!out)
            return 2;
        fprintf(out, "%d %d %d", nsPlimsk::CMsgWnd::m_nFtpTransAbortEvent, nsPlimsk::CMsgWnd::m_nMainAppExitEvent,
                nsPlimsk::CMsgWnd::m_nUpdateMemFileListEvent);
        fclose(out);
        return 0;
    }
    if (argc == 3 && wcscmp(argv[1], L"exit") == 0)
        return _wtoi(argv[2]);
    if (argc == 2 && wcscmp(argv[1], L"console") == 0) {
        nsPlimsk::CUtil::InitConsoleWindow();
        return printf("console works\n") > 0 ? 0 : 3;
    }
    return 1;
}

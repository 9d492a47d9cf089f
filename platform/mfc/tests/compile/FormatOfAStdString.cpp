// Must not compile: a std::wstring handed to Format would reach the C runtime as its bytes.

#include "afxstr.h"

#include <string>

void FormatOfAStdString()
{
    CString s;
    s.Format(L"[%s]", std::wstring(L"hello"));
}

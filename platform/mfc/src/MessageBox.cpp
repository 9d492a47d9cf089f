/*
 * Shows message boxes by way of a replaceable hook or, when none is set, MessageBoxW, and holds
 * the application name that serves as the default caption. A name set by the application wins over
 * one worked out from the executable's path.
 */
#include "afxmsgbox.h"

#include <atomic>
#include <string>

namespace {

std::atomic<AfxMessageBoxHook> g_hook{nullptr};
std::wstring g_appName;

const std::wstring& ModuleBaseName()
{
    // Worked out once, on first use: "C:\Tools\Demo.exe" becomes "Demo.exe", then "Demo".
    static const std::wstring name = [] {
        wchar_t path[MAX_PATH] = {};
        GetModuleFileNameW(nullptr, path, MAX_PATH);
        std::wstring base = path;
        const size_t slash = base.find_last_of(L"\\/");
        if (slash != std::wstring::npos)
            base.erase(0, slash + 1);
        const size_t dot = base.rfind(L'.');
        if (dot != std::wstring::npos)
            base.erase(dot);
        return base;
    }();
    return name;
}

} // namespace

AfxMessageBoxHook AfxSetMessageBoxHook(AfxMessageBoxHook hook)
{
    // Handing back the former hook lets a caller put it back later.
    return g_hook.exchange(hook);
}

int AfxMessageBox(const wchar_t* text, UINT type, UINT /*helpId*/)
{
    return AfxMessageBoxCaption(GetActiveWindow(), text, AfxGetAppName(), type);
}

int AfxMessageBoxCaption(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type)
{
    if (AfxMessageBoxHook hook = g_hook.load())
        return hook(text ? text : L"", caption ? caption : L"", type);
    return MessageBoxW(owner, text ? text : L"", caption ? caption : L"", type);
}

const wchar_t* AfxGetAppName()
{
    return g_appName.empty() ? ModuleBaseName().c_str() : g_appName.c_str();
}

void AfxSetAppName(const wchar_t* name)
{
    g_appName = name ? name : L"";
}

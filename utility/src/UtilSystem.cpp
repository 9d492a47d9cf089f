// System, module and window helpers of CUtil.

#include "Util.h"

#include <objbase.h>
#include <ole2.h>
#include <shellapi.h>
#include <unknwn.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>

#include "GuidText.h"
#include "afxmsgbox.h"

namespace nsPlimsk {

namespace {

constexpr int kErrorTextBuffer = 260;
constexpr size_t kClassNameBuffer = 64;
constexpr int kRunAppNameBuffer = 520;

using EntryPoint = HRESULT(STDAPICALLTYPE*)();
using GetClassObjectEntry = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);

// Loads the DLL as its self-registration expects and calls one of its entry points.
void CallRegistrationEntry(const wchar_t* dllPath, const char* entryName)
{
    if (!dllPath || !*dllPath)
        return;
    if (FAILED(OleInitialize(nullptr)))
        return;
    SetErrorMode(SEM_FAILCRITICALERRORS);
    // The library stays loaded: what it registered may still be in use in this process.
    HMODULE module = LoadLibraryExW(dllPath, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (reinterpret_cast<uintptr_t>(module) >= 32) {
        if (auto entry = reinterpret_cast<EntryPoint>(reinterpret_cast<void*>(GetProcAddress(module, entryName))))
            entry();
    }
    OleUninitialize();
}

// A class name for a hidden window: the caller's, or a fresh GUID text.
bool HiddenClassName(const wchar_t* className, wchar_t (&buffer)[kClassNameBuffer])
{
    if (className && *className) {
        const size_t length = wcslen(className);
        // A cut name could register, or collide with, another class than the caller named.
        if (length >= kClassNameBuffer)
            return false;
        wmemcpy(buffer, className, length + 1);
        return true;
    }
    const HRESULT com = CoInitialize(nullptr);
    GUID guid;
    if (SUCCEEDED(CoCreateGuid(&guid)))
        FormatGuidText(guid, buffer, kClassNameBuffer);
    if (SUCCEEDED(com))
        CoUninitialize();
    return true;
}

} // namespace

void CUtil::GetErrorMessage(wchar_t* out, int count, unsigned long errorCode)
{
    if (!out || count <= 0)
        return;
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_FROM_SYSTEM, nullptr,
        errorCode, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    if (length == 0 || !text) {
        // No text for this code: leave nothing behind that could pass for one.
        out[0] = L'\0';
        return;
    }
    // The system's text ends with CR LF; the last character kept is overwritten by the NUL,
    // which drops the line feed, or cuts a text that does not fit.
    const size_t n = std::min(static_cast<size_t>(count), static_cast<size_t>(length));
    wmemcpy(out, text, n);
    out[n - 1] = L'\0';
    LocalFree(text);
}

HINSTANCE CUtil::CreateInstanceFromDll(const wchar_t* dllPath, const GUID& clsid, const GUID& iid, void** object)
{
    if (!object)
        return nullptr;
    *object = nullptr;
    if (!dllPath)
        return nullptr;
    HINSTANCE module = LoadLibraryW(dllPath);
    if (!module)
        return nullptr;
    auto getClassObject =
        reinterpret_cast<GetClassObjectEntry>(reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
    IClassFactory* factory = nullptr;
    if (getClassObject)
        getClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (factory) {
        factory->CreateInstance(nullptr, iid, object);
        factory->Release();
    }
    if (*object)
        return module;
    FreeLibrary(module);
    return nullptr;
}

void CUtil::DllRegisterServer(const wchar_t* dllPath)
{
    CallRegistrationEntry(dllPath, "DllRegisterServer");
}

void CUtil::DllUnRegisterServer(const wchar_t* dllPath)
{
    CallRegistrationEntry(dllPath, "DllUnregisterServer");
}

void CUtil::SimpleRunApp(HANDLE* process, wchar_t* file, wchar_t* folder, wchar_t* parameters, int show,
                         unsigned long timeout)
{
    if (!process)
        return;
    *process = nullptr;
    if (!file || !*file)
        return;
    // One more character than the name buffer tells a cut name, which might start another
    // program than the one asked for, from a name that fits.
    wchar_t fullName[kRunAppNameBuffer + 1] = {};
    GenericAbsFullPath(folder, file, fullName, kRunAppNameBuffer + 1);
    if (wcslen(fullName) >= static_cast<size_t>(kRunAppNameBuffer))
        return;
    if (!IsFileExists(fullName))
        return;
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    info.lpFile = fullName;
    info.lpParameters = parameters;
    info.nShow = show;
    if (!ShellExecuteExW(&info))
        return;
    *process = info.hProcess;
    if (info.hProcess)
        WaitForSingleObject(info.hProcess, timeout);
}

// The runtime's own standard output stream is reopened on the new console: the stream stays
// the runtime's (nothing is copied over its structure, whose layout is the runtime's affair)
// and no second stream is left open. A process that has a console already keeps its standard
// output where it goes (a file or pipe it was redirected to, say).
void CUtil::InitConsoleWindow()
{
    if (AllocConsole() && !_wfreopen(L"CONOUT$", L"w", stdout))
        return;
    setvbuf(stdout, nullptr, _IONBF, 0);
}

HWND CUtil::CreateHideMsgWindow(WNDPROC procedure, const wchar_t* className, HWND parent)
{
    wchar_t name[kClassNameBuffer] = {};
    if (!HiddenClassName(className, name)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = procedure;
    windowClass.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    windowClass.lpszClassName = name;
    windowClass.hIconSm = LoadIconW(nullptr, IDI_WINLOGO);
    if (!RegisterClassExW(&windowClass))
        return nullptr;

    HWND window = CreateWindowExW(0, name, L"A Real Win App", WS_OVERLAPPEDWINDOW, 1, 1, 40, 40, parent, nullptr,
                                  nullptr, nullptr);
    if (!window) {
        wchar_t message[kErrorTextBuffer] = {};
        GetErrorMessage(message, kErrorTextBuffer, GetLastError());
        AfxMessageBoxCaption(nullptr, message, L"", MB_OK);
        return nullptr;
    }
    return window;
}

} // namespace nsPlimsk

/*
 * Puts a recording COM server behind both policy classes and lets a test read what reached it. The
 * constructor loads the DLL, looks up its exports, writes the registry keys and clears the record.
 * Code that then creates either class through COM gets the DLL from the same path, so its calls
 * land in the same globals that the exports read here. The destructor removes the keys before it
 * drops the module.
 */
#pragma once
// The endpoint-policy test server as a test uses it: loaded from the test program's folder
// and registered under both policy classes in the run's prefix while alive, steered and read
// through its exports.

#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>
#include <shlwapi.h>

#include <string>
#include <vector>

#include "EndpointPolicyTestServer.h"

namespace policyserver {

const wchar_t kServerDll[] = L"EndpointPolicyTestServer.dll";

inline std::wstring Text(const GUID& guid)
{
    wchar_t text[40] = {};
    StringFromGUID2(guid, text, 40);
    return text;
}

inline std::wstring ClassKey(const CLSID& classId)
{
    return L"CLSID\\" + Text(classId);
}

// The recording policy server, registered under both policy classes while alive.
class PolicyServer {
public:
    PolicyServer()
    {
        wchar_t exe[MAX_PATH] = {};
        GetModuleFileNameW(nullptr, exe, MAX_PATH);
        std::wstring path = exe;
        path = path.substr(0, path.find_last_of(L'\\') + 1) + kServerDll;
        m_module = LoadLibraryW(path.c_str());
        if (!m_module) {
            // Google Test's ASSERT macros cannot be used in a constructor, so the failure is added
            // by hand.
            ADD_FAILURE() << "cannot load the policy test server";
            return;
        }
        m_reset = Function<PolicyServerResetFn>("PolicyServerReset");
        m_refuse = Function<PolicyServerRefuseDefaultFn>("PolicyServerRefuseDefault");
        m_calls = Function<PolicyServerCallsFn>("PolicyServerCalls");
        m_default = Function<PolicyServerConsoleDefaultFn>("PolicyServerConsoleDefault");
        m_live = Function<PolicyServerLiveObjectsFn>("PolicyServerLiveObjects");
        for (const CLSID* classId : {&kClassEndpointPolicy, &kClassEndpointPolicy60})
            Register(*classId, path);
        // The record is global to the DLL, so a module still loaded from before would bring its
        // old calls along.
        m_reset();
    }
    ~PolicyServer()
    {
        // Takes the InprocServer32 subkey along with the class key.
        for (const CLSID* classId : {&kClassEndpointPolicy, &kClassEndpointPolicy60})
            SHDeleteKeyW(HKEY_CLASSES_ROOT, ClassKey(*classId).c_str());
        if (m_module)
            FreeLibrary(m_module);
    }
    PolicyServer(const PolicyServer&) = delete;
    PolicyServer& operator=(const PolicyServer&) = delete;

    void Reset() { m_reset(); }
    // A refused SetDefault is still recorded, but leaves the console default as it was.
    void RefuseDefault(const std::wstring& id) { m_refuse(id.c_str()); }
    std::vector<std::wstring> Calls() const
    {
        const std::wstring text = Read(m_calls);
        std::vector<std::wstring> lines;
        size_t start = 0;
        // Each recorded line ends with a newline, so no text is left over: "ab\ncd\n" has ends 2
        // and 5, then the search from 6 finds none.
        for (size_t end; (end = text.find(L'\n', start)) != std::wstring::npos; start = end + 1)
            lines.push_back(text.substr(start, end - start));
        return lines;
    }
    std::wstring ConsoleDefault() const { return Read(m_default); }
    // Reset does not touch this count.
    LONG LiveObjects() const { return m_live(); }

private:
    template <typename Fn>
    Fn Function(const char* name)
    {
        FARPROC address = GetProcAddress(m_module, name);
        EXPECT_NE(address, nullptr) << name;
        return reinterpret_cast<Fn>(reinterpret_cast<void*>(address));
    }
    static void Register(const CLSID& classId, const std::wstring& path)
    {
        HKEY key = nullptr;
        const std::wstring name = ClassKey(classId) + L"\\InprocServer32";
        ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, name.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        // COM creates a "Both" object directly in the caller's apartment, so the apartment in the
        // record is that of the calling thread.
        const std::wstring both = L"Both";
        RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                       static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t)));
        RegSetValueExW(key, L"ThreadingModel", 0, REG_SZ, reinterpret_cast<const BYTE*>(both.c_str()),
                       static_cast<DWORD>((both.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
    }
    static std::wstring Read(int (*read)(wchar_t*, int))
    {
        std::wstring text(read(nullptr, 0), L'\0');
        // The server copies at most count - 1 characters and adds a terminator, which falls on the
        // string's own: 5 characters need a count of 6, an empty record 1.
        read(&text[0], static_cast<int>(text.size()) + 1);
        return text;
    }

    HMODULE m_module = nullptr;
    PolicyServerResetFn m_reset = nullptr;
    PolicyServerRefuseDefaultFn m_refuse = nullptr;
    PolicyServerCallsFn m_calls = nullptr;
    PolicyServerConsoleDefaultFn m_default = nullptr;
    PolicyServerLiveObjectsFn m_live = nullptr;
};

} // namespace policyserver

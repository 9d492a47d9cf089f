#pragma once
// While alive, the ".htm" files of the machine belong to a class of the test's own whose
// open command is the given text (or that has no open command at all); the association is
// put back as it was afterwards.

#include <windows.h>
#include <shlwapi.h>

#include <string>

class ScopedHtmAssociation {
public:
    static constexpr const wchar_t* kClass = L"LarkdeckLinkTestPage";

    explicit ScopedHtmAssociation(const wchar_t* command)
    {
        m_hadPrevious = ReadDefault(L".htm", m_previous);
        SetDefault(L".htm", kClass);
        if (command != nullptr)
            SetDefault((std::wstring(kClass) + L"\\shell\\open\\command").c_str(), command);
    }
    ~ScopedHtmAssociation()
    {
        SHDeleteKeyW(HKEY_CLASSES_ROOT, kClass);
        if (m_hadPrevious)
            SetDefault(L".htm", m_previous.c_str());
        else
            SHDeleteKeyW(HKEY_CLASSES_ROOT, L".htm");
    }
    ScopedHtmAssociation(const ScopedHtmAssociation&) = delete;
    ScopedHtmAssociation& operator=(const ScopedHtmAssociation&) = delete;

private:
    static bool ReadDefault(const wchar_t* keyName, std::wstring& value)
    {
        wchar_t text[1024] = {};
        LONG size = sizeof(text);
        if (RegQueryValueW(HKEY_CLASSES_ROOT, keyName, text, &size) != ERROR_SUCCESS)
            return false;
        value = text;
        return true;
    }
    static void SetDefault(const wchar_t* keyName, const wchar_t* value)
    {
        HKEY key = nullptr;
        if (RegCreateKeyExW(HKEY_CLASSES_ROOT, keyName, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
            ERROR_SUCCESS)
            return;
        RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                       static_cast<DWORD>((wcslen(value) + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
    }

    bool m_hadPrevious = false;
    std::wstring m_previous;
};

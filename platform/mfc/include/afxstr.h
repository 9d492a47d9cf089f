#pragma once
// CString: MFC's wide string class, as far as the deliverables use it. Header-only; the
// text lives in a std::wstring (all modules share one C++ runtime).

#include <windows.h>
#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <algorithm>
#include <string>

#include "afxexport.h"

// The module whose resources the program uses (afxapp.h).
LARKAFX_API HINSTANCE AfxGetResourceHandle();

class CString {
public:
    CString() = default;
    CString(const wchar_t* text) : m_text(text ? text : L"") {}
    CString(const wchar_t* text, int length) : m_text(text ? text : L"", text && length > 0 ? length : 0) {}
    CString(wchar_t ch, int repeat = 1) : m_text(repeat > 0 ? repeat : 0, ch) {}
    // 8-bit text is taken to be in the ANSI code page, as MFC's Unicode build does.
    explicit CString(const char* text) { AssignAnsi(text); }
    explicit CString(const std::wstring& text) : m_text(text) {}

    CString& operator=(const wchar_t* text) { m_text = text ? text : L""; return *this; }
    CString& operator+=(const CString& other) { m_text += other.m_text; return *this; }
    CString& operator+=(const wchar_t* text) { if (text) m_text += text; return *this; }
    CString& operator+=(wchar_t ch) { m_text += ch; return *this; }

    operator const wchar_t*() const { return m_text.c_str(); }
    const wchar_t* GetString() const { return m_text.c_str(); }
    const std::wstring& str() const { return m_text; }

    int GetLength() const { return static_cast<int>(m_text.size()); }
    bool IsEmpty() const { return m_text.empty(); }
    void Empty() { m_text.clear(); }
    wchar_t GetAt(int index) const { return m_text.at(static_cast<size_t>(index)); }
    wchar_t operator[](int index) const { return GetAt(index); }
    void SetAt(int index, wchar_t ch) { m_text.at(static_cast<size_t>(index)) = ch; }

    int Compare(const wchar_t* other) const { return wcscmp(m_text.c_str(), other ? other : L""); }
    int CompareNoCase(const wchar_t* other) const { return _wcsicmp(m_text.c_str(), other ? other : L""); }

    int Find(wchar_t ch, int start = 0) const { return Found(m_text.find(ch, Start(start))); }
    int Find(const wchar_t* sub, int start = 0) const
    {
        return sub ? Found(m_text.find(sub, Start(start))) : -1;
    }
    int ReverseFind(wchar_t ch) const { return Found(m_text.rfind(ch)); }

    CString Left(int count) const { return CString(m_text.substr(0, Clamp(count))); }
    CString Right(int count) const
    {
        const size_t n = Clamp(count);
        return CString(m_text.substr(m_text.size() - n));
    }
    CString Mid(int first) const { return CString(m_text.substr(Clamp(first))); }
    CString Mid(int first, int count) const
    {
        const size_t from = Clamp(first);
        return CString(m_text.substr(from, count > 0 ? static_cast<size_t>(count) : 0));
    }

    CString& MakeUpper() { for (auto& c : m_text) c = towupper(c); return *this; }
    CString& MakeLower() { for (auto& c : m_text) c = towlower(c); return *this; }
    CString& Trim()
    {
        const size_t first = m_text.find_first_not_of(L" \t\r\n");
        if (first == std::wstring::npos) { m_text.clear(); return *this; }
        m_text = m_text.substr(first, m_text.find_last_not_of(L" \t\r\n") - first + 1);
        return *this;
    }
    int Replace(const wchar_t* from, const wchar_t* to)
    {
        if (!from || !*from) return 0;
        const std::wstring f = from, t = to ? to : L"";
        int count = 0;
        for (size_t pos = m_text.find(f); pos != std::wstring::npos; pos = m_text.find(f, pos + t.size())) {
            m_text.replace(pos, f.size(), t);
            ++count;
        }
        return count;
    }

    // The string resource nID of the resource module; FALSE (and the text unchanged) when it
    // has none.
    BOOL LoadString(UINT nID)
    {
        const wchar_t* text = nullptr;
        const int length = ::LoadStringW(AfxGetResourceHandle(), nID, reinterpret_cast<LPWSTR>(&text), 0);
        if (length <= 0)
            return FALSE;
        m_text.assign(text, static_cast<size_t>(length));
        return TRUE;
    }

    // printf-style formatting with the Microsoft C runtime's rules: in a wide format, %s
    // takes a wide string.
    void Format(const wchar_t* format, ...)
    {
        va_list args;
        va_start(args, format);
        FormatV(format, args);
        va_end(args);
    }
    void AppendFormat(const wchar_t* format, ...)
    {
        va_list args;
        va_start(args, format);
        CString more;
        more.FormatV(format, args);
        va_end(args);
        m_text += more.m_text;
    }
    void FormatV(const wchar_t* format, va_list args)
    {
        va_list count;
        va_copy(count, args);
        const int length = _vscwprintf(format, count);
        va_end(count);
        if (length < 0) { m_text.clear(); return; }
        m_text.assign(static_cast<size_t>(length) + 1, L'\0');
        _vsnwprintf(&m_text[0], m_text.size(), format, args);
        m_text.resize(static_cast<size_t>(length));
    }

    // Direct access for APIs that fill a caller's buffer: GetBuffer gives room for at least
    // minLength characters plus the terminator; ReleaseBuffer takes the length (-1: up to
    // the first null).
    wchar_t* GetBuffer(int minLength = 0)
    {
        if (minLength > GetLength()) m_text.resize(static_cast<size_t>(minLength));
        return &m_text[0];
    }
    void ReleaseBuffer(int newLength = -1)
    {
        if (newLength < 0) m_text.resize(wcslen(m_text.c_str()));
        else if (static_cast<size_t>(newLength) <= m_text.size()) m_text.resize(static_cast<size_t>(newLength));
    }

    friend CString operator+(const CString& a, const CString& b) { return CString(a.m_text + b.m_text); }
    friend CString operator+(const CString& a, const wchar_t* b) { CString r(a); r += b; return r; }
    friend CString operator+(const wchar_t* a, const CString& b) { CString r(a); r += b; return r; }
    friend bool operator==(const CString& a, const CString& b) { return a.m_text == b.m_text; }
    friend bool operator==(const CString& a, const wchar_t* b) { return a.Compare(b) == 0; }
    friend bool operator!=(const CString& a, const CString& b) { return !(a == b); }
    friend bool operator!=(const CString& a, const wchar_t* b) { return !(a == b); }
    // Ordinal comparison of UTF-16 code units, so CString can key ordered maps.
    friend bool operator<(const CString& a, const CString& b) { return a.m_text < b.m_text; }

private:
    static int Found(size_t pos) { return pos == std::wstring::npos ? -1 : static_cast<int>(pos); }
    size_t Start(int start) const { return start < 0 ? 0 : static_cast<size_t>(start); }
    size_t Clamp(int n) const
    {
        return n <= 0 ? 0 : std::min(static_cast<size_t>(n), m_text.size());
    }
    void AssignAnsi(const char* text)
    {
        m_text.clear();
        if (!text || !*text) return;
        const int length = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
        if (length <= 1) return;
        m_text.assign(static_cast<size_t>(length), L'\0');
        MultiByteToWideChar(CP_ACP, 0, text, -1, &m_text[0], length);
        m_text.resize(static_cast<size_t>(length - 1));
    }

    std::wstring m_text;
};

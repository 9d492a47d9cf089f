#pragma once
// CString: MFC's wide string class, as far as the deliverables use it.
//
// The object is a single pointer to its characters. They live in a heap block whose header
// (length and room) sits just before them and which ends in a terminator, so the object's
// bytes are the address of its text, as code written for MFC's layout assumes. Each object
// owns its block (a copy copies the text); an empty string points at one shared, read-only
// empty block that is never freed.
//
// This compiler hands a class object with a copy constructor to a C `...` as the address of
// a copy, not as its bytes, so Format and AppendFormat pass CString arguments on as their
// text themselves; other C functions with a `...` (swprintf and the like) need GetString().

#include <windows.h>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <climits>
#include <cwctype>
#include <algorithm>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

#include "afxexport.h"

// The module whose resources the program uses (afxapp.h).
LARKAFX_API HINSTANCE AfxGetResourceHandle();

// The header of a CString's block, followed by nAllocLength + 1 characters.
struct CStringData {
    int nDataLength;   // characters of the text, without the terminator
    int nAllocLength;  // room for characters, without the terminator; 0 only in the empty block
    wchar_t* data() { return reinterpret_cast<wchar_t*>(this + 1); }
};

// The empty block all empty strings share, one for the process (this library's).
struct CStringEmptyBlock {
    CStringData header;
    wchar_t terminator;
};
static_assert(offsetof(CStringEmptyBlock, terminator) == sizeof(CStringData), "the text follows its header");
extern LARKAFX_API const CStringEmptyBlock afxEmptyStringBlock;

class CString {
public:
    CString() noexcept : m_pszData(EmptyText()) {}
    CString(const wchar_t* text) : CString() { Assign(text, text ? wcslen(text) : 0); }
    CString(const wchar_t* text, int length) : CString() { Assign(text, text && length > 0 ? length : 0); }
    CString(wchar_t ch, int repeat = 1) : CString()
    {
        if (repeat > 0) {
            Reserve(static_cast<size_t>(repeat), false);
            std::fill_n(m_pszData, repeat, ch);
            SetLength(static_cast<size_t>(repeat));
        }
    }
    // 8-bit text is taken to be in the ANSI code page, as MFC's Unicode build does.
    explicit CString(const char* text) : CString() { AssignAnsi(text); }
    explicit CString(const std::wstring& text) : CString() { Assign(text.data(), text.size()); }
    CString(const CString& other) : CString() { Assign(other.m_pszData, other.Length()); }
    CString(CString&& other) noexcept : CString() { Swap(other); }
    ~CString() { Free(); }

    CString& operator=(const CString& other)
    {
        CString(other).Swap(*this);
        return *this;
    }
    CString& operator=(CString&& other) noexcept
    {
        Swap(other);
        return *this;
    }
    CString& operator=(const wchar_t* text)
    {
        CString(text).Swap(*this);
        return *this;
    }
    CString& operator+=(const CString& other) { Append(other.m_pszData, other.Length()); return *this; }
    CString& operator+=(const wchar_t* text) { if (text) Append(text, wcslen(text)); return *this; }
    CString& operator+=(wchar_t ch) { Append(&ch, 1); return *this; }

    operator const wchar_t*() const { return m_pszData; }
    const wchar_t* GetString() const { return m_pszData; }
    std::wstring str() const { return std::wstring(m_pszData, Length()); }

    int GetLength() const { return Header()->nDataLength; }
    bool IsEmpty() const { return GetLength() == 0; }
    void Empty() { CString().Swap(*this); }
    wchar_t GetAt(int index) const { return m_pszData[Checked(index)]; }
    wchar_t operator[](int index) const { return GetAt(index); }
    void SetAt(int index, wchar_t ch) { m_pszData[Checked(index)] = ch; }

    int Compare(const wchar_t* other) const { return wcscmp(m_pszData, other ? other : L""); }
    int CompareNoCase(const wchar_t* other) const { return _wcsicmp(m_pszData, other ? other : L""); }

    int Find(wchar_t ch, int start = 0) const { return Found(View().find(ch, Start(start))); }
    int Find(const wchar_t* sub, int start = 0) const
    {
        return sub ? Found(View().find(sub, Start(start))) : -1;
    }
    int ReverseFind(wchar_t ch) const { return Found(View().rfind(ch)); }

    CString Left(int count) const { return CString(m_pszData, static_cast<int>(Clamp(count))); }
    CString Right(int count) const
    {
        const size_t n = Clamp(count);
        return CString(m_pszData + Length() - n, static_cast<int>(n));
    }
    CString Mid(int first) const
    {
        const size_t from = Clamp(first);
        return CString(m_pszData + from, static_cast<int>(Length() - from));
    }
    CString Mid(int first, int count) const
    {
        const size_t from = Clamp(first);
        const size_t n = count > 0 ? std::min(static_cast<size_t>(count), Length() - from) : 0;
        return CString(m_pszData + from, static_cast<int>(n));
    }

    CString& MakeUpper() { std::transform(m_pszData, m_pszData + Length(), m_pszData, towupper); return *this; }
    CString& MakeLower() { std::transform(m_pszData, m_pszData + Length(), m_pszData, towlower); return *this; }
    CString& Trim()
    {
        const std::wstring_view view = View();
        const size_t first = view.find_first_not_of(L" \t\r\n");
        if (first == std::wstring_view::npos) {
            Empty();
            return *this;
        }
        CString(m_pszData + first, static_cast<int>(view.find_last_not_of(L" \t\r\n") - first + 1)).Swap(*this);
        return *this;
    }
    int Replace(const wchar_t* from, const wchar_t* to)
    {
        if (!from || !*from) return 0;
        const std::wstring f = from, t = to ? to : L"";
        std::wstring text = str();
        int count = 0;
        for (size_t pos = text.find(f); pos != std::wstring::npos; pos = text.find(f, pos + t.size())) {
            text.replace(pos, f.size(), t);
            ++count;
        }
        if (count > 0)
            CString(text).Swap(*this);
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
        CString(text, length).Swap(*this);
        return TRUE;
    }

    // printf-style formatting with the Microsoft C runtime's rules: in a wide format, %s
    // takes a wide string, and a CString argument stands for its text. Arguments are numbers,
    // enumerations, pointers or CStrings (see IsFormatArgument); any other class is refused
    // when the call compiles.
    template <typename... Args>
    void Format(const wchar_t* format, const Args&... args)
    {
        FormatList(format, FormatArg(args)...);
    }
    template <typename... Args>
    void AppendFormat(const wchar_t* format, const Args&... args)
    {
        CString more;
        more.Format(format, args...);
        *this += more;
    }
    void FormatV(const wchar_t* format, va_list args)
    {
        va_list count;
        va_copy(count, args);
        const int length = _vscwprintf(format, count);
        va_end(count);
        if (length < 0) { Empty(); return; }
        CString made;
        made.Reserve(static_cast<size_t>(length), false);
        _vsnwprintf(made.m_pszData, static_cast<size_t>(length) + 1, format, args);
        made.SetLength(static_cast<size_t>(length));
        made.Swap(*this);
    }

    // What Format can hand on through its `...`: a scalar (number, enumeration, pointer) or a
    // CString, which stands for its text. Another class would reach the C runtime as bytes it
    // cannot read.
    template <typename T>
    static constexpr bool IsFormatArgument =
        std::is_scalar_v<std::decay_t<T>> || std::is_base_of_v<CString, std::decay_t<T>>;

    // Direct access for APIs that fill a caller's buffer: GetBuffer gives room for at least
    // minLength characters plus the terminator (what lies past the text is zeroed).
    // ReleaseBuffer sets the length: -1 for up to the first null within the room, and a
    // length past the room is cut to the room, since nothing beyond it belongs to the string.
    wchar_t* GetBuffer(int minLength = 0)
    {
        Reserve(std::max(static_cast<size_t>(minLength > 0 ? minLength : 0), Length()), true);
        return m_pszData;
    }
    void ReleaseBuffer(int newLength = -1)
    {
        const size_t room = Room();
        if (room == 0) return;
        if (newLength < 0) SetLength(wcsnlen(m_pszData, room));
        else SetLength(std::min(static_cast<size_t>(newLength), room));
    }

    friend CString operator+(const CString& a, const CString& b) { CString r(a); r += b; return r; }
    friend CString operator+(const CString& a, const wchar_t* b) { CString r(a); r += b; return r; }
    friend CString operator+(const wchar_t* a, const CString& b) { CString r(a); r += b; return r; }
    friend bool operator==(const CString& a, const CString& b) { return a.View() == b.View(); }
    friend bool operator==(const CString& a, const wchar_t* b) { return a.Compare(b) == 0; }
    friend bool operator!=(const CString& a, const CString& b) { return !(a == b); }
    friend bool operator!=(const CString& a, const wchar_t* b) { return !(a == b); }
    // Ordinal comparison of UTF-16 code units, so CString can key ordered maps.
    friend bool operator<(const CString& a, const CString& b) { return a.View() < b.View(); }

private:
    static wchar_t* EmptyText()
    {
        return const_cast<wchar_t*>(&afxEmptyStringBlock.terminator);
    }
    CStringData* Header() const { return reinterpret_cast<CStringData*>(m_pszData) - 1; }
    size_t Length() const { return static_cast<size_t>(Header()->nDataLength); }
    size_t Room() const { return static_cast<size_t>(Header()->nAllocLength); }
    std::wstring_view View() const { return std::wstring_view(m_pszData, Length()); }

    void Swap(CString& other) noexcept { std::swap(m_pszData, other.m_pszData); }
    void Free() noexcept
    {
        if (m_pszData != EmptyText())
            std::free(Header());
        m_pszData = EmptyText();
    }
    // Makes room for at least `room` characters in a block of this object's own, keeping the
    // text (and, with zeroTail, zeroing the room past it).
    void Reserve(size_t room, bool zeroTail)
    {
        const size_t length = Length();
        if (Room() >= std::max<size_t>(room, 1)) {
            if (zeroTail) std::fill(m_pszData + length, m_pszData + Room() + 1, L'\0');
            return;
        }
        size_t grown = std::max<size_t>(room, 1);
        if (grown < 2 * Room()) grown = 2 * Room();
        if (grown > static_cast<size_t>(INT_MAX) / sizeof(wchar_t) - sizeof(CStringData)) throw std::length_error("CString");
        CStringData* block = static_cast<CStringData*>(std::malloc(sizeof(CStringData) + (grown + 1) * sizeof(wchar_t)));
        if (block == nullptr) throw std::bad_alloc();
        block->nDataLength = static_cast<int>(length);
        block->nAllocLength = static_cast<int>(grown);
        wchar_t* text = block->data();
        std::copy(m_pszData, m_pszData + length, text);
        std::fill(text + length, text + grown + 1, L'\0');
        Free();
        m_pszData = text;
    }
    // Only on a block of this object's own, with length within its room.
    void SetLength(size_t length)
    {
        Header()->nDataLength = static_cast<int>(length);
        m_pszData[length] = L'\0';
    }
    void Assign(const wchar_t* text, size_t length)
    {
        // The compiler cannot see the length of a text whose size comes from the C runtime,
        // and would warn about copies past the end of a short literal it inlined here.
        asm("" : "+r"(text));
        CString made;
        if (length > 0) {
            made.Reserve(length, false);
            std::copy(text, text + length, made.m_pszData);
            made.SetLength(length);
        }
        made.Swap(*this);
    }
    // text may lie inside this string's own block: it stays valid until the copy is made.
    void Append(const wchar_t* text, size_t count)
    {
        if (count == 0) return;
        const size_t length = Length();
        if (Room() < length + count) {
            CString grown(*this);
            grown.Reserve(length + count, false);
            std::copy(text, text + count, grown.m_pszData + length);
            grown.SetLength(length + count);
            grown.Swap(*this);
            return;
        }
        std::copy(text, text + count, m_pszData + length);
        SetLength(length + count);
    }
    void AssignAnsi(const char* text)
    {
        if (!text || !*text) return;
        const int length = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
        if (length <= 1) return;
        Reserve(static_cast<size_t>(length - 1), false);
        MultiByteToWideChar(CP_ACP, 0, text, -1, m_pszData, length);
        SetLength(static_cast<size_t>(length - 1));
    }

    template <typename T>
    static auto FormatArg(const T& arg)
    {
        static_assert(IsFormatArgument<T>,
                      "Format takes numbers, enumerations, pointers and CString: pass another string's c_str()");
        if constexpr (std::is_base_of_v<CString, T>)
            return arg.GetString();
        else
            return arg;
    }
    void FormatList(const wchar_t* format, ...)
    {
        va_list args;
        va_start(args, format);
        FormatV(format, args);
        va_end(args);
    }

    static int Found(size_t pos) { return pos == std::wstring_view::npos ? -1 : static_cast<int>(pos); }
    static size_t Start(int start) { return start < 0 ? 0 : static_cast<size_t>(start); }
    size_t Checked(int index) const
    {
        if (index < 0 || static_cast<size_t>(index) >= Length())
            throw std::out_of_range("CString index");
        return static_cast<size_t>(index);
    }
    size_t Clamp(int n) const { return n <= 0 ? 0 : std::min(static_cast<size_t>(n), Length()); }

    wchar_t* m_pszData;
};

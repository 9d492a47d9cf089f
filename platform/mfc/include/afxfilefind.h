#pragma once
// CFileFind: MFC's file search over FindFirstFileW and FindNextFileW. Header-only.
// As in MFC, FindFile starts the search and every entry, the first included, is reached by
// a call of FindNextFile, which returns zero when the entry it moved to is the last one.

#include <windows.h>

#include <algorithm>

#include "afxstr.h"

class CFileFind {
public:
    CFileFind() = default;
    ~CFileFind() { Close(); }
    CFileFind(const CFileFind&) = delete;
    CFileFind& operator=(const CFileFind&) = delete;

    // name may hold wildcards; null searches "*.*" in the current folder.
    BOOL FindFile(const wchar_t* name = nullptr, DWORD /*unused*/ = 0)
    {
        Close();
        const CString pattern(name && *name ? name : L"*.*");
        m_find = ::FindFirstFileW(pattern, &m_next);
        if (m_find == INVALID_HANDLE_VALUE)
            return FALSE;
        const int slash = std::max(pattern.ReverseFind(L'\\'), pattern.ReverseFind(L'/'));
        m_root = slash >= 0 ? pattern.Left(slash + 1) : CString();
        m_hasNext = true;
        return TRUE;
    }

    BOOL FindNextFile()
    {
        if (m_find == INVALID_HANDLE_VALUE || !m_hasNext)
            return FALSE;
        m_current = m_next;
        m_hasCurrent = true;
        m_hasNext = ::FindNextFileW(m_find, &m_next) != FALSE;
        return m_hasNext ? TRUE : FALSE;
    }

    void Close()
    {
        if (m_find != INVALID_HANDLE_VALUE)
            FindClose(m_find);
        m_find = INVALID_HANDLE_VALUE;
        m_hasCurrent = false;
        m_hasNext = false;
    }

    CString GetFileName() const { return m_hasCurrent ? CString(m_current.cFileName) : CString(); }
    // The folder part of the search pattern followed by the entry's name.
    CString GetFilePath() const { return m_hasCurrent ? m_root + m_current.cFileName : CString(); }
    BOOL IsDots() const
    {
        return IsDirectory() && (wcscmp(m_current.cFileName, L".") == 0 || wcscmp(m_current.cFileName, L"..") == 0);
    }
    BOOL MatchesMask(DWORD mask) const { return m_hasCurrent && (m_current.dwFileAttributes & mask) != 0; }
    BOOL IsDirectory() const { return MatchesMask(FILE_ATTRIBUTE_DIRECTORY); }
    BOOL IsReadOnly() const { return MatchesMask(FILE_ATTRIBUTE_READONLY); }
    BOOL IsHidden() const { return MatchesMask(FILE_ATTRIBUTE_HIDDEN); }

private:
    HANDLE m_find = INVALID_HANDLE_VALUE;
    WIN32_FIND_DATAW m_current = {};
    WIN32_FIND_DATAW m_next = {};
    bool m_hasCurrent = false;
    bool m_hasNext = false;
    CString m_root;
};

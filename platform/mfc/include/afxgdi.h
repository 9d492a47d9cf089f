#pragma once
// GDI objects and device contexts: CGdiObject with CFont, CBrush and CRgn; CDC with
// CClientDC and CPaintDC.
//
// As in MFC, FromHandle gives the object attached to a handle, or else a temporary wrapper
// owned by the library; a temporary never deletes or releases its handle. Temporaries are
// reclaimed once their handle is gone, not at idle time.

#include <windows.h>
#include "afxexport.h"
#include "afxobj.h"
#include "afxstr.h"
#include "afxtypes.h"

class CWnd;
class CDC;

class LARKAFX_API CGdiObject : public CObject {
    DECLARE_DYNAMIC(CGdiObject)
public:
    HGDIOBJ m_hObject = nullptr;

    CGdiObject() = default;
    // Deletes the attached object, as MFC does (deleting a stock object is harmless).
    virtual ~CGdiObject();

    operator HGDIOBJ() const { return m_hObject; }
    // Null for a null object pointer, as MFC allows.
    HGDIOBJ GetSafeHandle() const;

    static CGdiObject* FromHandle(HGDIOBJ hObject);
    // Several objects may attach one handle (a stock object); FromHandle then gives the one
    // attached last. FALSE for a null handle or when this object holds one already.
    BOOL Attach(HGDIOBJ hObject);
    HGDIOBJ Detach();
    BOOL DeleteObject();
    BOOL CreateStockObject(int nIndex);
    int GetObject(int nCount, LPVOID lpObject) const;
};

class LARKAFX_API CFont : public CGdiObject {
    DECLARE_DYNAMIC(CFont)
public:
    CFont() = default;
    operator HFONT() const { return static_cast<HFONT>(m_hObject); }
    static CFont* FromHandle(HFONT hFont);

    // FALSE, and nothing made, when this object holds a handle already.
    BOOL CreateFontIndirect(const LOGFONTW* lpLogFont);
    int GetLogFont(LOGFONTW* pLogFont) const;
};

class LARKAFX_API CBrush : public CGdiObject {
    DECLARE_DYNAMIC(CBrush)
public:
    CBrush() = default;
    explicit CBrush(COLORREF crColor);
    operator HBRUSH() const { return static_cast<HBRUSH>(m_hObject); }
    static CBrush* FromHandle(HBRUSH hBrush);

    // FALSE, and nothing made, when this object holds a handle already.
    BOOL CreateSolidBrush(COLORREF crColor);
};

class LARKAFX_API CRgn : public CGdiObject {
    DECLARE_DYNAMIC(CRgn)
public:
    CRgn() = default;
    operator HRGN() const { return static_cast<HRGN>(m_hObject); }
    static CRgn* FromHandle(HRGN hRgn);
};

class LARKAFX_API CDC : public CObject {
    DECLARE_DYNAMIC(CDC)
public:
    HDC m_hDC = nullptr;
    HDC m_hAttribDC = nullptr;

    CDC() = default;
    // Deletes an attached device context (::DeleteDC), as MFC does; the derived classes
    // below release theirs the way they got them instead.
    virtual ~CDC();

    operator HDC() const { return m_hDC; }
    // Null for a null object pointer, as MFC allows.
    HDC GetSafeHdc() const;

    static CDC* FromHandle(HDC hDC);
    BOOL Attach(HDC hDC);
    HDC Detach();
    BOOL DeleteDC();

    // Selecting gives back the object that was selected before, through FromHandle.
    CGdiObject* SelectObject(CGdiObject* pObject);
    CFont* SelectObject(CFont* pFont);
    CBrush* SelectObject(CBrush* pBrush);

    COLORREF SetTextColor(COLORREF crColor);
    COLORREF GetTextColor() const;
    COLORREF SetBkColor(COLORREF crColor);
    COLORREF GetBkColor() const;
    int SetBkMode(int nBkMode);
    int GetBkMode() const;

    CSize GetTextExtent(LPCTSTR lpszString, int nCount) const;
    CSize GetTextExtent(const CString& str) const;

    BOOL DrawIcon(int x, int y, HICON hIcon);
    // Fills with crColor through the background colour, which it leaves set, as MFC does.
    void FillSolidRect(LPCRECT lpRect, COLORREF crColor);
};

// The client area's device context of a window, released when the object goes.
class LARKAFX_API CClientDC : public CDC {
    DECLARE_DYNAMIC(CClientDC)
public:
    explicit CClientDC(CWnd* pWnd);
    ~CClientDC() override;

protected:
    HWND m_hWnd;
};

// BeginPaint on construction, EndPaint on destruction: for WM_PAINT handlers.
class LARKAFX_API CPaintDC : public CDC {
    DECLARE_DYNAMIC(CPaintDC)
public:
    explicit CPaintDC(CWnd* pWnd);
    ~CPaintDC() override;

    PAINTSTRUCT m_ps;

protected:
    HWND m_hWnd;
};

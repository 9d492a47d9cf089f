// CDC, CClientDC and CPaintDC, with the device-context handle map.

#include "AfxInternal.h"

namespace {

// Ties CDC objects to device-context handles through one shared HandleMap and forwards drawing to
// GDI. Attach enters an object in the map and Detach takes it out again. CClientDC and CPaintDC
// obtain their handle in the constructor and give it back in their own destructor; as that
// detaches it, ~CDC, which runs afterwards, finds nothing to delete.
struct DcTraits {
    static HDC& Handle(CDC& dc) { return dc.m_hDC; }
    static bool IsAlive(HDC hDC) { return ::GetObjectType(hDC) != 0; }
    static CDC* MakeTemporary(HDC hDC)
    {
        CDC* dc = new CDC;
        dc->m_hDC = dc->m_hAttribDC = hDC;
        return dc;
    }
};

HandleMap<CDC, HDC, DcTraits>& DeviceContexts()
{
    static HandleMap<CDC, HDC, DcTraits> map;
    return map;
}

} // namespace

IMPLEMENT_DYNAMIC(CDC, CObject)
IMPLEMENT_DYNAMIC(CClientDC, CDC)
IMPLEMENT_DYNAMIC(CPaintDC, CDC)

CDC::~CDC()
{
    DeleteDC();
}

HDC CDC::GetSafeHdc() const
{
    const CDC* self = AfxMaybeNull(this);
    return self == nullptr ? nullptr : self->m_hDC;
}

CDC* CDC::FromHandle(HDC hDC)
{
    return DeviceContexts().FromHandle(hDC);
}

BOOL CDC::Attach(HDC hDC)
{
    // An object holds one handle at a time; on FALSE the caller still has hDC to release.
    if (hDC == nullptr || m_hDC != nullptr)
        return FALSE;
    DeviceContexts().SetPermanentShared(hDC, this);
    m_hDC = m_hAttribDC = hDC;
    return TRUE;
}

HDC CDC::Detach()
{
    // RemovePermanent drops the entry only if it still names this object, so another CDC that
    // attached the same handle later stays in the map.
    const HDC hDC = m_hDC;
    if (hDC != nullptr)
        DeviceContexts().RemovePermanent(hDC, this);
    m_hDC = m_hAttribDC = nullptr;
    return hDC;
}

BOOL CDC::DeleteDC()
{
    if (m_hDC == nullptr)
        return FALSE;
    return ::DeleteDC(Detach());
}

CGdiObject* CDC::SelectObject(CGdiObject* pObject)
{
    // The result stands for the previously selected object. It may be a temporary that belongs to
    // the map, so callers select it back but do not delete it.
    return CGdiObject::FromHandle(::SelectObject(m_hDC, pObject->GetSafeHandle()));
}

CFont* CDC::SelectObject(CFont* pFont)
{
    // Selecting a font yields the previous font, for which the GDI map makes a CFont wrapper.
    return static_cast<CFont*>(SelectObject(static_cast<CGdiObject*>(pFont)));
}

CBrush* CDC::SelectObject(CBrush* pBrush)
{
    return static_cast<CBrush*>(SelectObject(static_cast<CGdiObject*>(pBrush)));
}

COLORREF CDC::SetTextColor(COLORREF crColor)
{
    return ::SetTextColor(m_hDC, crColor);
}

COLORREF CDC::GetTextColor() const
{
    return ::GetTextColor(m_hDC);
}

COLORREF CDC::SetBkColor(COLORREF crColor)
{
    return ::SetBkColor(m_hDC, crColor);
}

COLORREF CDC::GetBkColor() const
{
    return ::GetBkColor(m_hDC);
}

int CDC::SetBkMode(int nBkMode)
{
    return ::SetBkMode(m_hDC, nBkMode);
}

int CDC::GetBkMode() const
{
    return ::GetBkMode(m_hDC);
}

CSize CDC::GetTextExtent(LPCTSTR lpszString, int nCount) const
{
    // Stays 0 by 0 if the measurement fails.
    SIZE size = {};
    ::GetTextExtentPoint32W(m_hAttribDC, lpszString, nCount, &size);
    return size;
}

CSize CDC::GetTextExtent(const CString& str) const
{
    return GetTextExtent(str.GetString(), str.GetLength());
}

BOOL CDC::DrawIcon(int x, int y, HICON hIcon)
{
    return ::DrawIcon(m_hDC, x, y, hIcon);
}

// Opaque text output with no characters fills the rectangle in the background colour. The context
// keeps crColor as its background colour afterwards.
void CDC::FillSolidRect(LPCRECT lpRect, COLORREF crColor)
{
    ::SetBkColor(m_hDC, crColor);
    ::ExtTextOutW(m_hDC, 0, 0, ETO_OPAQUE, lpRect, nullptr, 0, nullptr);
}

CClientDC::CClientDC(CWnd* pWnd) : m_hWnd(pWnd->GetSafeHwnd())
{
    Attach(::GetDC(m_hWnd));
}

CClientDC::~CClientDC()
{
    ::ReleaseDC(m_hWnd, Detach());
}

CPaintDC::CPaintDC(CWnd* pWnd) : m_ps(), m_hWnd(pWnd->GetSafeHwnd())
{
    Attach(::BeginPaint(m_hWnd, &m_ps));
}

CPaintDC::~CPaintDC()
{
    ::EndPaint(m_hWnd, &m_ps);
    // EndPaint has already released the context; this clears the handle so that ~CDC does not try
    // to delete it.
    Detach();
}

// CGdiObject, CFont, CBrush and CRgn, with their handle map.

#include "AfxInternal.h"

namespace {

// A temporary has the class of the object it wraps, so that CFont::FromHandle and the like
// give an object of their own class.
struct GdiTraits {
    static HGDIOBJ& Handle(CGdiObject& object) { return object.m_hObject; }
    // GetObjectType gives 0 for a handle that names no GDI object, which lets the sweep reclaim
    // its wrapper.
    static bool IsAlive(HGDIOBJ hObject) { return ::GetObjectType(hObject) != 0; }
    static CGdiObject* MakeTemporary(HGDIOBJ hObject)
    {
        CGdiObject* object = nullptr;
        switch (::GetObjectType(hObject)) {
        case OBJ_FONT: object = new CFont; break;
        case OBJ_BRUSH: object = new CBrush; break;
        case OBJ_REGION: object = new CRgn; break;
        // Kinds without a class of their own here, such as pens and bitmaps, get the base class.
        default: object = new CGdiObject; break;
        }
        // The handle is stored directly because FromHandle holds the map's mutex during this call:
        // Attach would lock it a second time, and would enter the wrapper as permanent.
        object->m_hObject = hObject;
        return object;
    }
};

HandleMap<CGdiObject, HGDIOBJ, GdiTraits>& GdiObjects()
{
    // Built on first use, so a static CBrush made from a colour during start-up finds the map
    // ready.
    static HandleMap<CGdiObject, HGDIOBJ, GdiTraits> map;
    return map;
}

} // namespace

IMPLEMENT_DYNAMIC(CGdiObject, CObject)
IMPLEMENT_DYNAMIC(CFont, CGdiObject)
IMPLEMENT_DYNAMIC(CBrush, CGdiObject)
IMPLEMENT_DYNAMIC(CRgn, CGdiObject)

CGdiObject::~CGdiObject()
{
    // Destroying an object destroys the handle it holds; call Detach first to keep the handle
    // alive.
    DeleteObject();
}

HGDIOBJ CGdiObject::GetSafeHandle() const
{
    const CGdiObject* self = AfxMaybeNull(this);
    return self == nullptr ? nullptr : self->m_hObject;
}

CGdiObject* CGdiObject::FromHandle(HGDIOBJ hObject)
{
    return GdiObjects().FromHandle(hObject);
}

BOOL CGdiObject::Attach(HGDIOBJ hObject)
{
    // On FALSE nothing is taken over, and the caller still owns hObject.
    if (hObject == nullptr || m_hObject != nullptr)
        return FALSE;
    GdiObjects().SetPermanentShared(hObject, this);
    m_hObject = hObject;
    return TRUE;
}

HGDIOBJ CGdiObject::Detach()
{
    const HGDIOBJ hObject = m_hObject;
    if (hObject != nullptr)
        GdiObjects().RemovePermanent(hObject, this);
    m_hObject = nullptr;
    return hObject;
}

BOOL CGdiObject::DeleteObject()
{
    // After Detach or an earlier DeleteObject there is nothing left to free, so the destructor may
    // follow either.
    if (m_hObject == nullptr)
        return FALSE;
    // Detach runs first, so the map has dropped this object's entry before GDI can reuse the
    // handle value.
    return ::DeleteObject(Detach());
}

BOOL CGdiObject::CreateStockObject(int nIndex)
{
    // Stock objects belong to the system: a refused Attach leaks nothing, and a later DeleteObject
    // on one does no harm.
    return Attach(::GetStockObject(nIndex));
}

int CGdiObject::GetObject(int nCount, LPVOID lpObject) const
{
    return ::GetObjectW(m_hObject, nCount, lpObject);
}

CFont* CFont::FromHandle(HFONT hFont)
{
    // The cast relies on hFont naming a font, for which MakeTemporary builds a CFont. Null comes
    // back as null.
    return static_cast<CFont*>(CGdiObject::FromHandle(hFont));
}

// An object that holds a handle already keeps it: nothing is made that it could not attach.
BOOL CFont::CreateFontIndirect(const LOGFONTW* lpLogFont)
{
    return m_hObject == nullptr && Attach(::CreateFontIndirectW(lpLogFont));
}

int CFont::GetLogFont(LOGFONTW* pLogFont) const
{
    return GetObject(sizeof(LOGFONTW), pLogFont);
}

CBrush::CBrush(COLORREF crColor)
{
    CreateSolidBrush(crColor);
}

CBrush* CBrush::FromHandle(HBRUSH hBrush)
{
    return static_cast<CBrush*>(CGdiObject::FromHandle(hBrush));
}

BOOL CBrush::CreateSolidBrush(COLORREF crColor)
{
    // The test comes first, so no brush is created when one is already held. If creation fails,
    // Attach refuses the null handle and the result is FALSE.
    return m_hObject == nullptr && Attach(::CreateSolidBrush(crColor));
}

CRgn* CRgn::FromHandle(HRGN hRgn)
{
    return static_cast<CRgn*>(CGdiObject::FromHandle(hRgn));
}

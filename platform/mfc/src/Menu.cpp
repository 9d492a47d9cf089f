// CMenu and its handle map.

#include "AfxInternal.h"

namespace {

struct MenuTraits {
    static HMENU& Handle(CMenu& menu) { return menu.m_hMenu; }
    static bool IsAlive(HMENU hMenu) { return ::IsMenu(hMenu) != FALSE; }
    static CMenu* MakeTemporary(HMENU hMenu)
    {
        CMenu* menu = new CMenu;
        menu->m_hMenu = hMenu;
        return menu;
    }
};

HandleMap<CMenu, HMENU, MenuTraits>& Menus()
{
    static HandleMap<CMenu, HMENU, MenuTraits> map;
    return map;
}

} // namespace

IMPLEMENT_DYNAMIC(CMenu, CObject)

CMenu::~CMenu()
{
    DestroyMenu();
}

// Yields null both for a null object pointer and for a menu that holds no handle.
HMENU CMenu::GetSafeHmenu() const
{
    const CMenu* self = AfxMaybeNull(this);
    return self == nullptr ? nullptr : self->m_hMenu;
}

CMenu* CMenu::FromHandle(HMENU hMenu)
{
    return Menus().FromHandle(hMenu);
}

BOOL CMenu::Attach(HMENU hMenu)
{
    // An object that already holds a handle refuses another, so the first one cannot be lost
    // without being destroyed.
    if (hMenu == nullptr || m_hMenu != nullptr)
        return FALSE;
    Menus().SetPermanentShared(hMenu, this);
    m_hMenu = hMenu;
    return TRUE;
}

HMENU CMenu::Detach()
{
    // The handle outlives the link: it is returned intact, and from then on the caller has to
    // destroy it.
    const HMENU hMenu = m_hMenu;
    if (hMenu != nullptr)
        Menus().RemovePermanent(hMenu, this);
    m_hMenu = nullptr;
    return hMenu;
}

BOOL CMenu::DestroyMenu()
{
    if (m_hMenu == nullptr)
        return FALSE;
    // Detach comes first, so the map has dropped its entry before the handle dies and its value
    // can be given to another menu.
    return ::DestroyMenu(Detach());
}

BOOL CMenu::AppendMenu(UINT nFlags, UINT_PTR nIDNewItem, LPCTSTR lpszNewItem)
{
    return ::AppendMenuW(m_hMenu, nFlags, nIDNewItem, lpszNewItem);
}

int CMenu::GetMenuItemCount() const
{
    return ::GetMenuItemCount(m_hMenu);
}

UINT CMenu::GetMenuItemID(int nPos) const
{
    return ::GetMenuItemID(m_hMenu, nPos);
}

int CMenu::GetMenuString(UINT nIDItem, CString& rString, UINT nFlags) const
{
    // With no buffer the call only measures. The length leaves out the terminator: "Open" gives 4,
    // so 5 characters are reserved below.
    const int length = ::GetMenuStringW(m_hMenu, nIDItem, nullptr, 0, nFlags);
    if (length <= 0) {
        rString.Empty();
        return 0;
    }
    wchar_t* buffer = rString.GetBuffer(length + 1);
    const int copied = ::GetMenuStringW(m_hMenu, nIDItem, buffer, length + 1, nFlags);
    rString.ReleaseBuffer(copied);
    return copied;
}

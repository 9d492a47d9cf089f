// Run-time class information and the message-map search of CCmdTarget.

#include "afxwin.h"

CRuntimeClass* CRuntimeClass::GetBaseClass() const
{
    return m_pfnGetBaseClass == nullptr ? nullptr : m_pfnGetBaseClass();
}

// The walk starts at the class itself, so a class counts as derived from itself. Descriptors are
// compared by address, not by name.
BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* pBaseClass) const
{
    for (const CRuntimeClass* c = this; c != nullptr; c = c->GetBaseClass()) {
        if (c == pBaseClass)
            return TRUE;
    }
    return FALSE;
}

const CRuntimeClass CObject::classCObject = {"CObject", sizeof(CObject), 0xFFFF, nullptr, nullptr};

CRuntimeClass* CObject::GetThisClass()
{
    return const_cast<CRuntimeClass*>(&classCObject);
}

CRuntimeClass* CObject::GetRuntimeClass() const
{
    return GetThisClass();
}

CObject::~CObject() = default;

BOOL CObject::IsKindOf(const CRuntimeClass* pClass) const
{
    return GetRuntimeClass()->IsDerivedFrom(pClass);
}

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap()
{
    // The entry with a null function ends the table; FindMessageEntry has no other bound.
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr}};
    static const AFX_MSGMAP map = {nullptr, &entries[0]};
    return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const
{
    return GetThisMessageMap();
}

// Searches the most derived map first and then its bases, so the first match lets a derived class
// override a base entry. Both ends of an entry's ID range are included.
const AFX_MSGMAP_ENTRY* CCmdTarget::FindMessageEntry(UINT nMessage, UINT nCode, UINT nID) const
{
    for (const AFX_MSGMAP* map = GetMessageMap(); map != nullptr;
         map = map->pfnGetBaseMap == nullptr ? nullptr : map->pfnGetBaseMap()) {
        for (const AFX_MSGMAP_ENTRY* entry = map->lpEntries; entry->pfn != nullptr; ++entry) {
            if (entry->nMessage == nMessage && entry->nCode == nCode && entry->nID <= nID && nID <= entry->nLastID)
                return entry;
        }
    }
    return nullptr;
}

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void* pExtra, void* /*pHandlerInfo*/)
{
    // The high word carries the message and the low word the notification code: 0x004EFFFE splits
    // into WM_NOTIFY (0x004E) and code 0xFFFE. A plain command has a zero high word and is taken
    // as WM_COMMAND.
    UINT message = HIWORD(static_cast<DWORD>(nCode));
    const UINT code = LOWORD(static_cast<DWORD>(nCode));
    if (message == 0)
        message = WM_COMMAND;
    const AFX_MSGMAP_ENTRY* entry = FindMessageEntry(message, code, nID);
    if (entry == nullptr)
        return FALSE;
    // For these two messages pExtra must point to an AFX_NOTIFY, whose header and result slot are
    // passed on to the handler.
    if (message == WM_NOTIFY || message == WM_REFLECT_BASE + WM_NOTIFY) {
        const AFX_NOTIFY* notify = static_cast<const AFX_NOTIFY*>(pExtra);
        return entry->pfn(this, nID, reinterpret_cast<LPARAM>(notify->pNMHDR), notify->pResult);
    }
    LRESULT ignored = 0;
    return entry->pfn(this, nID, 0, &ignored);
}

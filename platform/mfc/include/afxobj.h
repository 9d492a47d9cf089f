#pragma once
// The root of the class tree: run-time class information (CObject, CRuntimeClass and the
// DECLARE_DYNAMIC family) and message maps (CCmdTarget and the DECLARE_MESSAGE_MAP family).
//
// The base class and the base map are reached through functions rather than through the
// addresses of data, as MFC does in its DLL form: data exported by LarkAfx.dll has no
// address that a module linking against it can put into its own constant tables.

#include <windows.h>
#include "afxexport.h"

#ifndef afx_msg
#define afx_msg
#endif

class CObject;

struct LARKAFX_API CRuntimeClass {
    LPCSTR m_lpszClassName;
    int m_nObjectSize;
    UINT m_wSchema;
    CObject* (*m_pfnCreateObject)();
    CRuntimeClass* (*m_pfnGetBaseClass)();

    CRuntimeClass* GetBaseClass() const;
    // TRUE when this class is pBaseClass or derives from it.
    BOOL IsDerivedFrom(const CRuntimeClass* pBaseClass) const;
};

#define RUNTIME_CLASS(class_name) (class_name::GetThisClass())

#define DECLARE_DYNAMIC(class_name)                                   \
public:                                                               \
    static const CRuntimeClass class##class_name;                     \
    static CRuntimeClass* GetThisClass();                             \
    virtual CRuntimeClass* GetRuntimeClass() const override;          \
protected:                                                            \
    static CRuntimeClass* _GetBaseClass();                            \
public:

#define IMPLEMENT_DYNAMIC(class_name, base_class_name)                                          \
    CRuntimeClass* class_name::_GetBaseClass() { return RUNTIME_CLASS(base_class_name); }       \
    const CRuntimeClass class_name::class##class_name = {                                       \
        #class_name, sizeof(class class_name), 0xFFFF, nullptr, &class_name::_GetBaseClass};    \
    CRuntimeClass* class_name::GetThisClass()                                                   \
    {                                                                                           \
        return const_cast<CRuntimeClass*>(&class_name::class##class_name);                      \
    }                                                                                           \
    CRuntimeClass* class_name::GetRuntimeClass() const { return GetThisClass(); }

class LARKAFX_API CObject {
public:
    virtual CRuntimeClass* GetRuntimeClass() const;
    virtual ~CObject();

    BOOL IsKindOf(const CRuntimeClass* pClass) const;

    static const CRuntimeClass classCObject;
    static CRuntimeClass* GetThisClass();

    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;

protected:
    CObject() = default;
};

// Message maps. An entry names a message (for WM_COMMAND also a notification code and a
// range of ids) and a dispatcher made for the handler's exact signature by the ON_ macros
// (afxmsg.h): it unpacks wParam and lParam, calls the handler and says whether the message
// counts as handled (a reflected colour handler that gives no brush leaves it to the parent).
class CCmdTarget;
typedef BOOL (*AFX_PMSG)(CCmdTarget* pTarget, WPARAM wParam, LPARAM lParam, LRESULT* pResult);

struct AFX_MSGMAP_ENTRY {
    UINT nMessage;
    UINT nCode;
    UINT nID;
    UINT nLastID;
    AFX_PMSG pfn;
};

struct AFX_MSGMAP {
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

// Leaves the access protected, as MFC's does.
#define DECLARE_MESSAGE_MAP()                                  \
protected:                                                     \
    static const AFX_MSGMAP* GetThisMessageMap();              \
    virtual const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                      \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
    const AFX_MSGMAP* theClass::GetThisMessageMap()                                 \
    {                                                                               \
        using ThisClass [[maybe_unused]] = theClass;                                \
        typedef baseClass TheBaseClass;                                             \
        static const AFX_MSGMAP_ENTRY _messageEntries[] = {

#define END_MESSAGE_MAP()                                                           \
            {0, 0, 0, 0, nullptr}                                                   \
        };                                                                          \
        static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]}; \
        return &messageMap;                                                         \
    }

// Command codes of OnCmdMsg: a plain command (menu, accelerator or control), as in MFC.
#ifndef CN_COMMAND
#define CN_COMMAND 0
#endif

class LARKAFX_API CCmdTarget : public CObject {
    DECLARE_DYNAMIC(CCmdTarget)
public:
    // Finds the entry for command nID in this object's maps and calls it. The low word of
    // nCode is the notification code, the high word the message (0 stands for WM_COMMAND;
    // reflected messages use WM_REFLECT_BASE + message).
    virtual BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo);

    // The first entry of this object's maps, searched from the most derived map to the root,
    // for nMessage with nCode and an id range that holds nID; null when none.
    const AFX_MSGMAP_ENTRY* FindMessageEntry(UINT nMessage, UINT nCode, UINT nID) const;

protected:
    CCmdTarget() = default;
    static const AFX_MSGMAP* GetThisMessageMap();
    virtual const AFX_MSGMAP* GetMessageMap() const;
};

/*
 * Turns handler member pointers into message map entries, each pairing a message, code and id
 * range with a plain function that CCmdTarget's map search can return. That function is a template
 * instantiated for one handler: it checks the signature at compile time, unpacks wParam and
 * lParam, calls the handler on the target and stores the message's result. Its BOOL return is
 * separate from that result and says whether the message counts as handled. The ON_ macros belong
 * between BEGIN_MESSAGE_MAP, which supplies the ThisClass alias they use, and END_MESSAGE_MAP.
 */
#pragma once
// The entries of a message map. Each ON_ macro names the handler by its member pointer and
// makes a dispatcher for that exact signature, so a handler declared with the wrong
// signature does not compile. The handler may be declared in the map's class or a base.

#include <windows.h>
#include <commctrl.h>
#include <type_traits>
#include "afxwnd.h"

namespace AfxDispatch {

// The class that declares a handler, taken from its member pointer's type.
template <class P> struct Owner;
// Matches only plain non-const member functions; a const or noexcept handler has another type,
// finds no definition of Owner and fails to compile.
template <class C, class R, class... A> struct Owner<R (C::*)(A...)> { typedef C type; };

// For a handler inherited from a base, &Derived::OnPaint has the type void (Base::*)(), so this
// yields Base, and the signature checks below still match.
template <auto F> using OwnerOf = typename Owner<decltype(F)>::type;

// The downcast has no run-time check: it relies on the entry coming from a map of the target's own
// class or one of its bases.
template <auto F> OwnerOf<F>* Target(CCmdTarget* pTarget) { return static_cast<OwnerOf<F>*>(pTarget); }

// The cast to short keeps the sign: a low word of 0xFFFB gives -5, where LOWORD alone would give
// 65531.
inline int LowSigned(LPARAM lParam) { return static_cast<short>(LOWORD(lParam)); }
inline int HighSigned(LPARAM lParam) { return static_cast<short>(HIWORD(lParam)); }

// Serves window messages without arguments as well as commands; a command handler is not told
// which id or control triggered it.
template <auto F> BOOL Void(CCmdTarget* t, WPARAM, LPARAM, LRESULT* pResult)
{
    static_assert(std::is_same<decltype(F), void (OwnerOf<F>::*)()>::value, "handler must be void ()");
    (Target<F>(t)->*F)();
    *pResult = 0;
    return TRUE;
}

template <auto F> BOOL QueryDragIcon(CCmdTarget* t, WPARAM, LPARAM, LRESULT* pResult)
{
    static_assert(std::is_same<decltype(F), HCURSOR (OwnerOf<F>::*)()>::value, "handler must be HCURSOR ()");
    *pResult = reinterpret_cast<LRESULT>((Target<F>(t)->*F)());
    return TRUE;
}

// lParam is an AFX_CTLCOLOR record.
template <auto F> BOOL CtlColor(CCmdTarget* t, WPARAM, LPARAM lParam, LRESULT* pResult)
{
    // Unlike the reflected form below, this one counts as handled even when the handler returns a
    // null brush.
    static_assert(std::is_same<decltype(F), HBRUSH (OwnerOf<F>::*)(CDC*, CWnd*, UINT)>::value,
                  "handler must be HBRUSH (CDC*, CWnd*, UINT)");
    const AFX_CTLCOLOR* ctl = reinterpret_cast<const AFX_CTLCOLOR*>(lParam);
    *pResult = reinterpret_cast<LRESULT>(
        (Target<F>(t)->*F)(CDC::FromHandle(ctl->hDC), CWnd::FromHandle(ctl->hWnd), ctl->nCtlType));
    return TRUE;
}

// The reflected colour request: a null brush leaves the request to the parent.
template <auto F> BOOL CtlColorReflect(CCmdTarget* t, WPARAM, LPARAM lParam, LRESULT* pResult)
{
    static_assert(std::is_same<decltype(F), HBRUSH (OwnerOf<F>::*)(CDC*, UINT)>::value,
                  "handler must be HBRUSH (CDC*, UINT)");
    const AFX_CTLCOLOR* ctl = reinterpret_cast<const AFX_CTLCOLOR*>(lParam);
    const HBRUSH brush = (Target<F>(t)->*F)(CDC::FromHandle(ctl->hDC), ctl->nCtlType);
    *pResult = reinterpret_cast<LRESULT>(brush);
    // FALSE here overrides the usual "handled" answer, although *pResult has already been written.
    return brush != nullptr;
}

template <auto F> BOOL SysCommand(CCmdTarget* t, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // wParam goes through whole; Windows uses its low four bits internally, so a handler masks it
    // with 0xFFF0 before comparing it with SC_ values.
    static_assert(std::is_same<decltype(F), void (OwnerOf<F>::*)(UINT, LPARAM)>::value,
                  "handler must be void (UINT, LPARAM)");
    (Target<F>(t)->*F)(static_cast<UINT>(wParam), lParam);
    *pResult = 0;
    return TRUE;
}

template <auto F> BOOL SetCursor(CCmdTarget* t, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // The handler receives the window under the cursor, the hit-test code from the low word and
    // the mouse message from the high word; its BOOL becomes the message result.
    static_assert(std::is_same<decltype(F), BOOL (OwnerOf<F>::*)(CWnd*, UINT, UINT)>::value,
                  "handler must be BOOL (CWnd*, UINT, UINT)");
    *pResult = (Target<F>(t)->*F)(CWnd::FromHandle(reinterpret_cast<HWND>(wParam)), LOWORD(lParam), HIWORD(lParam));
    return TRUE;
}

template <auto F> BOOL Mouse(CCmdTarget* t, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // Coordinates must be signed because a window that has captured the mouse also gets positions
    // left of or above its client area.
    static_assert(std::is_same<decltype(F), void (OwnerOf<F>::*)(UINT, CPoint)>::value,
                  "handler must be void (UINT, CPoint)");
    (Target<F>(t)->*F)(static_cast<UINT>(wParam), CPoint(LowSigned(lParam), HighSigned(lParam)));
    *pResult = 0;
    return TRUE;
}

template <auto F> BOOL Size(CCmdTarget* t, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // Width and height stay unsigned, unlike mouse positions: a width of 40000 arrives as 40000,
    // not as a negative number.
    static_assert(std::is_same<decltype(F), void (OwnerOf<F>::*)(UINT, int, int)>::value,
                  "handler must be void (UINT, int, int)");
    (Target<F>(t)->*F)(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam));
    *pResult = 0;
    return TRUE;
}

template <auto F> BOOL GetMinMaxInfo(CCmdTarget* t, WPARAM, LPARAM lParam, LRESULT* pResult)
{
    // The handler edits the caller's structure in place, so its changes need no return value.
    static_assert(std::is_same<decltype(F), void (OwnerOf<F>::*)(MINMAXINFO*)>::value,
                  "handler must be void (MINMAXINFO*)");
    (Target<F>(t)->*F)(reinterpret_cast<MINMAXINFO*>(lParam));
    *pResult = 0;
    return TRUE;
}

// Older MFC declared the hit-test handler as returning UINT; both forms are accepted.
template <auto F> BOOL NcHitTest(CCmdTarget* t, WPARAM, LPARAM lParam, LRESULT* pResult)
{
    // The point is in screen coordinates, which are negative on a monitor left of or above the
    // primary one.
    static_assert(std::is_same<decltype(F), LRESULT (OwnerOf<F>::*)(CPoint)>::value ||
                      std::is_same<decltype(F), UINT (OwnerOf<F>::*)(CPoint)>::value,
                  "handler must be LRESULT (CPoint)");
    *pResult = static_cast<LRESULT>((Target<F>(t)->*F)(CPoint(LowSigned(lParam), HighSigned(lParam))));
    return TRUE;
}

template <auto F> BOOL EraseBkgnd(CCmdTarget* t, WPARAM wParam, LPARAM, LRESULT* pResult)
{
    // A nonzero result tells Windows that the background has been erased.
    static_assert(std::is_same<decltype(F), BOOL (OwnerOf<F>::*)(CDC*)>::value, "handler must be BOOL (CDC*)");
    *pResult = (Target<F>(t)->*F)(CDC::FromHandle(reinterpret_cast<HDC>(wParam)));
    return TRUE;
}

template <auto F> BOOL Timer(CCmdTarget* t, WPARAM wParam, LPARAM, LRESULT* pResult)
{
    static_assert(std::is_same<decltype(F), void (OwnerOf<F>::*)(UINT_PTR)>::value, "handler must be void (UINT_PTR)");
    (Target<F>(t)->*F)(static_cast<UINT_PTR>(wParam));
    *pResult = 0;
    return TRUE;
}

template <auto F> BOOL Message(CCmdTarget* t, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // The message counts as handled whatever the handler returns, zero included.
    static_assert(std::is_same<decltype(F), LRESULT (OwnerOf<F>::*)(WPARAM, LPARAM)>::value,
                  "handler must be LRESULT (WPARAM, LPARAM)");
    *pResult = (Target<F>(t)->*F)(wParam, lParam);
    return TRUE;
}

// lParam is the NMHDR of a WM_NOTIFY; the handler sets the result.
template <auto F> BOOL Notify(CCmdTarget* t, WPARAM, LPARAM lParam, LRESULT* pResult)
{
    // The result is zeroed before the call, so a handler that never touches it answers 0 and one
    // that sets it keeps its value.
    static_assert(std::is_same<decltype(F), void (OwnerOf<F>::*)(NMHDR*, LRESULT*)>::value,
                  "handler must be void (NMHDR*, LRESULT*)");
    *pResult = 0;
    (Target<F>(t)->*F)(reinterpret_cast<NMHDR*>(lParam), pResult);
    return TRUE;
}

} // namespace AfxDispatch

// Code and ids are zero because these messages are matched without them. The trailing comma lets
// entries follow one another in the map with no separator.
#define AFX_WM_ENTRY(message, kind, memberFxn) {message, 0, 0, 0, &AfxDispatch::kind<memberFxn>},

// The handler name is fixed by the macro. Naming it through ThisClass inside the class's own
// static function also gives access to protected handlers, inherited ones included.
#define ON_WM_PAINT() AFX_WM_ENTRY(WM_PAINT, Void, &ThisClass::OnPaint)
#define ON_WM_QUERYDRAGICON() AFX_WM_ENTRY(WM_QUERYDRAGICON, QueryDragIcon, &ThisClass::OnQueryDragIcon)
#define ON_WM_CTLCOLOR() AFX_WM_ENTRY(WM_CTLCOLOR, CtlColor, &ThisClass::OnCtlColor)
#define ON_WM_DESTROY() AFX_WM_ENTRY(WM_DESTROY, Void, &ThisClass::OnDestroy)
#define ON_WM_NCDESTROY() AFX_WM_ENTRY(WM_NCDESTROY, Void, &ThisClass::OnNcDestroy)
#define ON_WM_SYSCOMMAND() AFX_WM_ENTRY(WM_SYSCOMMAND, SysCommand, &ThisClass::OnSysCommand)
#define ON_WM_SETCURSOR() AFX_WM_ENTRY(WM_SETCURSOR, SetCursor, &ThisClass::OnSetCursor)
#define ON_WM_LBUTTONDOWN() AFX_WM_ENTRY(WM_LBUTTONDOWN, Mouse, &ThisClass::OnLButtonDown)
#define ON_WM_MOUSEMOVE() AFX_WM_ENTRY(WM_MOUSEMOVE, Mouse, &ThisClass::OnMouseMove)
#define ON_WM_SIZE() AFX_WM_ENTRY(WM_SIZE, Size, &ThisClass::OnSize)
#define ON_WM_GETMINMAXINFO() AFX_WM_ENTRY(WM_GETMINMAXINFO, GetMinMaxInfo, &ThisClass::OnGetMinMaxInfo)
#define ON_WM_NCHITTEST() AFX_WM_ENTRY(WM_NCHITTEST, NcHitTest, &ThisClass::OnNcHitTest)
#define ON_WM_ERASEBKGND() AFX_WM_ENTRY(WM_ERASEBKGND, EraseBkgnd, &ThisClass::OnEraseBkgnd)
#define ON_WM_TIMER() AFX_WM_ENTRY(WM_TIMER, Timer, &ThisClass::OnTimer)

// Any message, handled as LRESULT (WPARAM, LPARAM).
#define ON_MESSAGE(message, memberFxn) {message, 0, 0, 0, &AfxDispatch::Message<memberFxn>},

// Commands: a menu item, an accelerator, or a control's notification to its parent.
#define ON_COMMAND(id, memberFxn) {WM_COMMAND, CN_COMMAND, (UINT)(id), (UINT)(id), &AfxDispatch::Void<memberFxn>},
// The id fills both ends of the range, so the entry matches exactly one control.
#define ON_CONTROL(wNotifyCode, id, memberFxn) \
    {WM_COMMAND, (UINT)(WORD)(wNotifyCode), (UINT)(id), (UINT)(id), &AfxDispatch::Void<memberFxn>},
// BN_CLICKED is 0, the same as CN_COMMAND, so this builds the same entry as ON_COMMAND for that
// id; if a map has both, the first one listed wins.
#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)
// A static control sends this notification only when it has the SS_NOTIFY style.
#define ON_STN_CLICKED(id, memberFxn) ON_CONTROL(STN_CLICKED, id, memberFxn)
// Common control codes are negative, and the WORD cast keeps the 16 bits that OnCmdMsg's nCode can
// carry: NM_CLICK, -2, becomes 0xFFFE.
#define ON_NOTIFY(wNotifyCode, id, memberFxn) \
    {WM_NOTIFY, (UINT)(WORD)(int)(wNotifyCode), (UINT)(id), (UINT)(id), &AfxDispatch::Notify<memberFxn>},

// Reflected to the control that sent them.
#define ON_CONTROL_REFLECT(wNotifyCode, memberFxn) \
    {WM_REFLECT_BASE + WM_COMMAND, (UINT)(WORD)(wNotifyCode), 0, 0, &AfxDispatch::Void<memberFxn>},
// The ids are zero because the control handles its own notification; the WM_REFLECT_BASE offset
// keeps it apart from WM_NOTIFY messages that the control's children send it.
#define ON_NOTIFY_REFLECT(wNotifyCode, memberFxn) \
    {WM_REFLECT_BASE + WM_NOTIFY, (UINT)(WORD)(int)(wNotifyCode), 0, 0, &AfxDispatch::Notify<memberFxn>},
// The handler must be named CtlColor, without the On prefix, so a class can have it alongside
// OnCtlColor, which colours its children.
#define ON_WM_CTLCOLOR_REFLECT() \
    {WM_REFLECT_BASE + WM_CTLCOLOR, 0, 0, 0, &AfxDispatch::CtlColorReflect<&ThisClass::CtlColor>},

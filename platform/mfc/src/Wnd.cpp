// CWnd's life: the handle map, attaching and subclassing, creation through the CBT hook,
// the library's window procedure, destruction, and pre-translation of messages.

#include "AfxInternal.h"

#include <set>
#include <string>

namespace {

// Lets the creation hook pass over input-method windows, which the system may create along with an
// ordinary one. The class name is cut to 7 characters, so a longer name cannot match "ime".
bool IsImeWindow(HWND hWnd)
{
    if (::GetClassLongPtrW(hWnd, GCL_STYLE) & CS_IME)
        return true;
    wchar_t name[8] = {};
    ::GetClassNameW(hWnd, name, 8);
    return _wcsicmp(name, L"ime") == 0;
}

// A dialog that MFC centres after WM_INITDIALOG: it was hidden before, is still hidden and
// where it was, and has no owner or a disabled one (as a modal dialog's owner is).
bool IsModalDialogSubject(HWND hWnd, const RECT& rectOld, DWORD styleOld)
{
    if (styleOld & WS_VISIBLE)
        return false;
    if (::GetWindowLongW(hWnd, GWL_STYLE) & (WS_VISIBLE | WS_CHILD))
        return false;
    RECT rect;
    ::GetWindowRect(hWnd, &rect);
    if (rect.left != rectOld.left || rect.top != rectOld.top)
        return false;
    const HWND owner = ::GetWindow(hWnd, GW_OWNER);
    return owner == nullptr || !::IsWindowEnabled(owner);
}

} // namespace

AfxThreadState& AfxGetThreadState()
{
    // One state per thread, since the hook, the waiting object and the current message belong to
    // the thread that creates or serves the window.
    static thread_local AfxThreadState state;
    return state;
}

CWnd* AfxInternal::WindowTraits::MakeTemporary(HWND hWnd)
{
    CWnd* wnd = new CWnd;
    // The handle is set directly, not through Attach, so the permanent map does not list this
    // object. The destructor therefore leaves the window alone when the wrapper is deleted.
    wnd->m_hWnd = hWnd;
    return wnd;
}

AfxInternal::WindowMap& AfxInternal::Windows()
{
    static WindowMap map;
    return map;
}

// Parks the object for CbtFilterHook to bind to the next window this thread creates. Call it just
// before CreateWindowExW and pair it with UnhookWindowCreate.
void AfxInternal::HookWindowCreate(CWnd* pWnd)
{
    AfxThreadState& state = AfxGetThreadState();
    if (state.hHookCbt == nullptr)
        state.hHookCbt = ::SetWindowsHookExW(WH_CBT, &AfxInternal::CbtFilterHook, nullptr, ::GetCurrentThreadId());
    state.pWndInit = pWnd;
}

bool AfxInternal::UnhookWindowCreate()
{
    AfxThreadState& state = AfxGetThreadState();
    if (state.hHookCbt != nullptr) {
        ::UnhookWindowsHookEx(state.hHookCbt);
        state.hHookCbt = nullptr;
    }
    // CbtFilterHook clears the waiting object when it binds it, so null here means the window
    // reached its object. It has to be read before the reset below.
    const bool hooked = state.pWndInit == nullptr;
    state.pWndInit = nullptr;
    return hooked;
}

// Binds the waiting object to the window before the window's first message (WM_GETMINMAXINFO
// or WM_NCCREATE), so that its map sees every message.
LRESULT CALLBACK AfxInternal::CbtFilterHook(int code, WPARAM wParam, LPARAM lParam)
{
    AfxThreadState& state = AfxGetThreadState();
    const HWND hWnd = reinterpret_cast<HWND>(wParam);
    if (code == HCBT_CREATEWND && state.pWndInit != nullptr && !IsImeWindow(hWnd)) {
        CWnd* pWnd = state.pWndInit;
        // Cleared before PreSubclassWindow, which may itself create windows: those must not be
        // bound to the same object. It also tells UnhookWindowCreate that the binding took place.
        state.pWndInit = nullptr;
        pWnd->Attach(hWnd);
        pWnd->PreSubclassWindow();
        const WNDPROC old = reinterpret_cast<WNDPROC>(
            ::SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc)));
        // The replaced procedure becomes the default handling. Storing AfxWndProc itself would
        // make DefWindowProc call back into the dispatch without end.
        if (old != &AfxWndProc)
            pWnd->m_pfnSuper = old;
    }
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

// Records the message for Default while the window handles it. Handlers can send further messages
// and re-enter this function, so the outer record is saved first and put back at the end.
LRESULT AfxInternal::CallWndProc(CWnd* pWnd, HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    AfxThreadState& state = AfxGetThreadState();
    const MSG saved = state.lastSentMsg;
    state.lastSentMsg.hwnd = hWnd;
    state.lastSentMsg.message = message;
    state.lastSentMsg.wParam = wParam;
    state.lastSentMsg.lParam = lParam;

    RECT rectOld = {};
    DWORD styleOld = 0;
    // Position and style are taken before the handler runs, so that a dialog which the handler
    // moves or shows is not centred afterwards.
    if (message == WM_INITDIALOG) {
        ::GetWindowRect(hWnd, &rectOld);
        styleOld = static_cast<DWORD>(::GetWindowLongW(hWnd, GWL_STYLE));
    }
    const LRESULT result = pWnd->WindowProc(message, wParam, lParam);
    if (message == WM_INITDIALOG && IsModalDialogSubject(hWnd, rectOld, styleOld)) {
        // Looked up afresh, because the handler may have detached the object or destroyed the
        // window.
        CDialog* dialog = static_cast<CDialog*>(CWnd::FromHandlePermanent(hWnd));
        if (dialog != nullptr && dialog->IsKindOf(RUNTIME_CLASS(CDialog)) && CheckAutoCenter(*dialog))
            dialog->CenterWindow();
    }
    state.lastSentMsg = saved;
    return result;
}

LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Only permanent objects receive messages; a window without one gets the system's default
    // handling.
    CWnd* pWnd = CWnd::FromHandlePermanent(hWnd);
    if (pWnd == nullptr)
        return ::DefWindowProcW(hWnd, message, wParam, lParam);
    return AfxInternal::CallWndProc(pWnd, hWnd, message, wParam, lParam);
}

// Offers the message to the target window's object and then to each parent's, until one takes it.
// The stop window is itself asked before the walk ends. A null stop window lets the walk run to
// the top of the parent chain.
BOOL AfxWalkPreTranslateTree(HWND hWndStop, MSG* pMsg)
{
    for (HWND hWnd = pMsg->hwnd; hWnd != nullptr; hWnd = ::GetParent(hWnd)) {
        CWnd* pWnd = CWnd::FromHandlePermanent(hWnd);
        if (pWnd != nullptr && pWnd->PreTranslateMessage(pMsg))
            return TRUE;
        if (hWnd == hWndStop)
            break;
    }
    return FALSE;
}

LPCTSTR AfxRegisterWndClass(UINT nClassStyle, HCURSOR hCursor, HBRUSH hbrBackground, HICON hIcon)
{
    static std::mutex mutex;
    static std::set<std::wstring> names;
    wchar_t name[96];
    // The name is built from the arguments, so equal arguments lead to the same class, which is
    // registered once.
    swprintf(name, 96, L"Afx:%p:%x:%p:%p:%p", static_cast<void*>(AfxGetInstanceHandle()), nClassStyle,
             static_cast<void*>(hCursor), static_cast<void*>(hbrBackground), static_cast<void*>(hIcon));
    std::lock_guard<std::mutex> lock(mutex);
    const auto inserted = names.insert(name);
    if (inserted.second) {
        WNDCLASSW wc = {};
        wc.style = nClassStyle;
        // CbtFilterHook later puts AfxWndProc in its place for a bound window and keeps this one
        // in m_pfnSuper.
        wc.lpfnWndProc = ::DefWindowProcW;
        wc.hInstance = AfxGetInstanceHandle();
        wc.hIcon = hIcon;
        wc.hCursor = hCursor;
        wc.hbrBackground = hbrBackground;
        wc.lpszClassName = name;
        // A class that already exists counts as success. On another failure the name is removed
        // again, so that the next call retries the registration instead of returning an
        // unregistered name.
        if (!::RegisterClassW(&wc) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
            names.erase(inserted.first);
            return nullptr;
        }
    }
    // Elements of a std::set do not move when others are inserted, so the returned pointer stays
    // good after later calls.
    return inserted.first->c_str();
}

IMPLEMENT_DYNAMIC(CWnd, CCmdTarget)

// The handle map is made before the first of these values, so that it is destroyed after the
// last: their destructors look their handles up in it when the library is unloaded.
CWnd::CWnd(HWND hWnd) : m_hWnd(hWnd)
{
    AfxInternal::Windows();
}

// These stand for special insert-after values of SetWindowPos, not for real windows. They are not
// entered in the map, so their destructors destroy nothing.
const CWnd CWnd::wndTop(HWND_TOP);
const CWnd CWnd::wndBottom(HWND_BOTTOM);
const CWnd CWnd::wndTopMost(HWND_TOPMOST);
const CWnd CWnd::wndNoTopMost(HWND_NOTOPMOST);

CWnd::~CWnd()
{
    // Dropped first, so that the application does not keep a pointer to a dead object.
    CWinApp* app = AfxGetApp();
    if (app != nullptr && app->m_pMainWnd == this)
        app->m_pMainWnd = nullptr;
    // Only the object the map holds for this handle may end the window; temporary wrappers stop
    // here.
    if (m_hWnd == nullptr || FromHandlePermanent(m_hWnd) != this)
        return;
    // During this destructor virtual calls reach CWnd's own versions, so a derived class's message
    // handling and PostNcDestroy no longer run for this window.
    if (::IsWindow(m_hWnd))
        DestroyWindow();
    else
        Detach();
}

HWND CWnd::GetSafeHwnd() const
{
    const CWnd* self = AfxMaybeNull(this);
    return self == nullptr ? nullptr : self->m_hWnd;
}

CWnd* CWnd::FromHandle(HWND hWnd)
{
    return AfxInternal::Windows().FromHandle(hWnd);
}

// Unlike FromHandle, this asks only for a permanent object and gives null when the window has
// none.
CWnd* CWnd::FromHandlePermanent(HWND hWnd)
{
    return hWnd == nullptr ? nullptr : AfxInternal::Windows().LookupPermanent(hWnd);
}

BOOL CWnd::Attach(HWND hWndNew)
{
    if (hWndNew == nullptr || m_hWnd != nullptr)
        return FALSE;
    // The map is asked before the member is set, so a refused handle leaves the object empty.
    if (!AfxInternal::Windows().SetPermanent(hWndNew, this))
        return FALSE;
    m_hWnd = hWndNew;
    return TRUE;
}

HWND CWnd::Detach()
{
    const HWND hWnd = m_hWnd;
    if (hWnd != nullptr)
        AfxInternal::Windows().RemovePermanent(hWnd, this);
    m_hWnd = nullptr;
    return hWnd;
}

// Takes over an existing window in the same steps as CbtFilterHook: attach, PreSubclassWindow,
// then swap the procedure. From then on its messages pass through this object first and reach the
// old procedure by way of DefWindowProc.
BOOL CWnd::SubclassWindow(HWND hWnd)
{
    if (!Attach(hWnd))
        return FALSE;
    PreSubclassWindow();
    const WNDPROC old = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc)));
    if (old != &AfxWndProc)
        m_pfnSuper = old;
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT nID, CWnd* pParent)
{
    const HWND hWndControl = ::GetDlgItem(pParent->GetSafeHwnd(), static_cast<int>(nID));
    return hWndControl != nullptr && SubclassWindow(hWndControl);
}

HWND CWnd::UnsubclassWindow()
{
    // The old procedure goes back while m_hWnd is still set, since Detach clears it.
    if (m_pfnSuper != nullptr) {
        ::SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
        m_pfnSuper = nullptr;
    }
    return Detach();
}

BOOL CWnd::Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                  CWnd* pParentWnd, UINT nID, CCreateContext* pContext)
{
    // A child window has no menu, so its control ID travels in the menu parameter. The rectangle's
    // edges become a size: left 10 and right 110 give a width of 100.
    return CreateEx(0, lpszClassName, lpszWindowName, dwStyle | WS_CHILD, rect.left, rect.top,
                    rect.right - rect.left, rect.bottom - rect.top, pParentWnd->GetSafeHwnd(),
                    reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID)), pContext);
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle,
                    const RECT& rect, CWnd* pParentWnd, UINT nID, LPVOID lpParam)
{
    return CreateEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle, rect.left, rect.top,
                    rect.right - rect.left, rect.bottom - rect.top, pParentWnd->GetSafeHwnd(),
                    reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID)), lpParam);
}

// The other overloads end here. PreCreateWindow may alter or refuse the parameters, and the hook
// binds the object while CreateWindowExW is still running, so creation messages already reach its
// handlers.
BOOL CWnd::CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, int x,
                    int y, int nWidth, int nHeight, HWND hWndParent, HMENU nIDorHMenu, LPVOID lpParam)
{
    if (m_hWnd != nullptr)
        return FALSE;
    CREATESTRUCTW cs = {};
    cs.dwExStyle = dwExStyle;
    cs.lpszClass = lpszClassName;
    cs.lpszName = lpszWindowName;
    cs.style = static_cast<LONG>(dwStyle);
    cs.x = x;
    cs.y = y;
    cs.cx = nWidth;
    cs.cy = nHeight;
    cs.hwndParent = hWndParent;
    cs.hMenu = nIDorHMenu;
    cs.hInstance = AfxGetInstanceHandle();
    cs.lpCreateParams = lpParam;
    // A refusal still calls PostNcDestroy, so an object that deletes itself there is released.
    // Nothing may touch the object after that call.
    if (!PreCreateWindow(cs)) {
        PostNcDestroy();
        return FALSE;
    }
    AfxInternal::HookWindowCreate(this);
    const HWND hWnd = ::CreateWindowExW(cs.dwExStyle, cs.lpszClass, cs.lpszName, static_cast<DWORD>(cs.style),
                                        cs.x, cs.y, cs.cx, cs.cy, cs.hwndParent, cs.hMenu, cs.hInstance,
                                        cs.lpCreateParams);
    // If the object was bound and creation failed later, OnNcDestroy has already called
    // PostNcDestroy, so it is called here only for an object that was not bound. The result uses
    // the local handle because the object may be gone.
    if (!AfxInternal::UnhookWindowCreate())
        PostNcDestroy();  // the window never reached this object
    return hWnd != nullptr;
}

// Fills in a default class with an arrow cursor when the caller names none. Returning FALSE makes
// CreateEx give up before a window is made.
BOOL CWnd::PreCreateWindow(CREATESTRUCTW& cs)
{
    if (cs.lpszClass == nullptr)
        cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, ::LoadCursorW(nullptr, IDC_ARROW));
    return cs.lpszClass != nullptr;
}

BOOL CWnd::DestroyWindow()
{
    if (m_hWnd == nullptr)
        return FALSE;
    const HWND hWnd = m_hWnd;
    // A window only attached gets no WM_NCDESTROY here, so it is detached afterwards; a
    // subclassed one detaches itself (and its object may be gone by then).
    const bool attached = FromHandlePermanent(hWnd) == this;
    const bool subclassed = attached && m_pfnSuper != nullptr;
    const BOOL destroyed = ::DestroyWindow(hWnd);
    // The locals are tested first, so m_hWnd is not read for a subclassed window, whose object may
    // no longer exist.
    if (attached && !subclassed && m_hWnd == hWnd)
        Detach();
    return destroyed;
}

void CWnd::PreSubclassWindow() {}

// Last call made for a destroyed window. An override may delete the object here, as OnNcDestroy
// uses no member afterwards.
void CWnd::PostNcDestroy() {}

BOOL CWnd::PreTranslateMessage(MSG*)
{
    return FALSE;
}

// The message map is tried first; what it does not handle goes to the default procedure, whose
// result is returned instead.
LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result))
        result = DefWindowProc(message, wParam, lParam);
    return result;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (m_pfnSuper != nullptr)
        return ::CallWindowProcW(m_pfnSuper, m_hWnd, message, wParam, lParam);
    return ::DefWindowProcW(m_hWnd, message, wParam, lParam);
}

// Passes on the message as CallWndProc recorded it, so changes a handler makes to its own
// arguments have no effect here.
LRESULT CWnd::Default()
{
    const MSG& msg = AfxGetThreadState().lastSentMsg;
    return DefWindowProc(msg.message, msg.wParam, msg.lParam);
}

void CWnd::OnNcDestroy()
{
    // A modal loop of this window may be waiting for a message: wake it to see the window gone.
    if (m_nFlags & WF_CONTINUEMODAL)
        ::PostThreadMessageW(::GetCurrentThreadId(), WM_NULL, 0, 0);
    // Losing the main window ends the program: Run's loop stops at the quit message.
    CWinApp* app = AfxGetApp();
    if (app != nullptr && app->m_pMainWnd == this) {
        ::PostQuitMessage(0);
        app->m_pMainWnd = nullptr;
    }
    // The default handling needs both the handle and m_pfnSuper, so it runs before either is
    // cleared.
    Default();
    // The old procedure is restored only while AfxWndProc is still installed; if someone else has
    // subclassed the window since, their procedure stays.
    if (::GetWindowLongPtrW(m_hWnd, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&AfxWndProc) && m_pfnSuper != nullptr)
        ::SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    m_pfnSuper = nullptr;
    Detach();
    PostNcDestroy();
}

/*
 * Runs the real dialog modally on a second thread and lets the test thread drive it. Start
 * launches that thread and blocks until the hooks for an early close or early typing are in place;
 * WaitOpened then polls for the visible dialog and installs RunHook. From then on a test's
 * function travels as a pointer in a registered message sent to the window, and RunHook calls it
 * on the UI thread. Closing takes that hook out first, then waits for the event the UI thread sets
 * once the dialog object is gone.
 */
#include "MainWindowSession.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

UINT RunMessage()
{
    static const UINT message = RegisterWindowMessageW(L"LarkdeckTestRunOnUiThread");
    return message;
}

HWND FindDialogOfThread(DWORD threadId)
{
    HWND found = nullptr;
    EnumThreadWindows(
        threadId,
        [](HWND window, LPARAM param) CALLBACK -> BOOL {
            wchar_t className[16] = {};
            GetClassNameW(window, className, 16);
            // #32770 is the system's class for dialogs. An invisible match is passed over, so the
            // caller keeps polling until the window is shown.
            if (wcscmp(className, L"#32770") != 0 || !IsWindowVisible(window))
                return TRUE;
            *reinterpret_cast<HWND*>(param) = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// A WM_CLOSE reaches a dialog as the IDCANCEL command that the dialog manager posts for it.
// Posted before the window's own WM_INITDIALOG handling, so before its start-up worker starts.
LRESULT CALLBACK PostCloseOnInit(int code, WPARAM wParam, LPARAM lParam)
{
    const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && sent->message == WM_INITDIALOG)
        PostMessageW(sent->hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

UINT TypeMessage()
{
    static const UINT message = RegisterWindowMessageW(L"LarkdeckTestTypeIntoPathBox");
    return message;
}

// What TypedBeforeStartup types; one window at a time.
std::wstring& TextToType()
{
    static std::wstring text;
    return text;
}

// Queues the typing before the window's own WM_INITDIALOG handling starts its start-up worker.
LRESULT CALLBACK PostTypingOnInit(int code, WPARAM wParam, LPARAM lParam)
{
    const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && sent->message == WM_INITDIALOG)
        PostMessageW(sent->hwnd, TypeMessage(), 0, 0);
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Types the text into the path box as keys do: the box gets the focus, its text is selected,
// and each character arrives as WM_CHAR.
LRESULT CALLBACK TypeWhenQueued(int code, WPARAM wParam, LPARAM lParam)
{
    auto* posted = reinterpret_cast<MSG*>(lParam);
    // PM_REMOVE matters: a peek that leaves the message queued also calls this hook, and the text
    // would be typed once for the peek and again for the removal.
    if (code == HC_ACTION && wParam == PM_REMOVE && posted->message == TypeMessage()) {
        // The window is then dispatched a message that does nothing.
        posted->message = WM_NULL;
        const HWND box = GetDlgItem(posted->hwnd, IDC_SAVE_PATH);
        SetFocus(box);
        // 0 to -1 selects the whole content, so the first character replaces what the box held.
        SendMessageW(box, EM_SETSEL, 0, -1);
        for (wchar_t c : TextToType())
            SendMessageW(box, WM_CHAR, c, 1);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

} // namespace

MainWindowSession::MainWindowSession()
{
    Start();
    WaitOpened();
}

MainWindowSession::MainWindowSession(const TypedBeforeStartup& typed)
    : m_closeBeforeStartup(typed.closedAtOnce), m_typeBeforeStartup(true)
{
    // Set before the thread exists, so the UI thread reads the finished text without a lock.
    TextToType() = typed.text;
    Start();
    // With the close already queued the window may be gone before a poll sees it, so waiting here
    // could end in a false failure; m_window stays null.
    if (!typed.closedAtOnce)
        WaitOpened();
}

void MainWindowSession::WaitOpened()
{
    const DWORD start = GetTickCount();
    // Unsigned subtraction keeps the elapsed time right even when the tick count wraps to 0.
    while (!m_window && GetTickCount() - start < 20000) {
        m_window = FindDialogOfThread(m_uiThreadId);
        if (!m_window)
            Sleep(10);
    }
    if (!m_window) {
        ADD_FAILURE() << "the main window did not open";
        return;
    }
    m_hook = SetWindowsHookExW(WH_CALLWNDPROC, &MainWindowSession::RunHook, nullptr, m_uiThreadId);
}

MainWindowSession::MainWindowSession(ClosedBeforeStartup) : m_closeBeforeStartup(true)
{
    Start();
}

void MainWindowSession::Start()
{
    m_opened = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_thread = std::thread([this] { UiThread(); });
    // Once this returns, m_uiThreadId and m_dialog are set, but the window itself may not exist
    // yet.
    WaitForSingleObject(m_opened, INFINITE);
}

MainWindowSession::~MainWindowSession()
{
    // Close sets m_closed even when it times out, so a test that has called it does not wait a
    // second time here.
    if (!m_closed)
        Close();
    if (m_thread.joinable())
        m_thread.detach();
    CloseHandle(m_opened);
    CloseHandle(m_ended);
}

void MainWindowSession::UiThread()
{
    m_uiThreadId = GetCurrentThreadId();
    {
        CLarkdeckDlg dialog;
        m_dialog = &dialog;
        const HHOOK closeHook =
            m_closeBeforeStartup ? SetWindowsHookExW(WH_CALLWNDPROC, &PostCloseOnInit, nullptr, m_uiThreadId) : nullptr;
        // Installed after the close request's hook, so called before it: the typing is queued
        // first.
        const HHOOK queueTyping =
            m_typeBeforeStartup ? SetWindowsHookExW(WH_CALLWNDPROC, &PostTypingOnInit, nullptr, m_uiThreadId) : nullptr;
        const HHOOK typing =
            m_typeBeforeStartup ? SetWindowsHookExW(WH_GETMESSAGE, &TypeWhenQueued, nullptr, m_uiThreadId) : nullptr;
        // Signalled before DoModal because that call returns only when the dialog ends.
        SetEvent(m_opened);
        dialog.DoModal();
        for (HHOOK hook : {closeHook, queueTyping, typing})
            if (hook)
                UnhookWindowsHookEx(hook);
    }
    m_dialog = nullptr;
    // Comes after the inner block, so whoever sees this event knows the dialog's destructor has
    // run.
    SetEvent(m_ended);
}

bool MainWindowSession::Close(DWORD timeoutMs)
{
    m_closed = true;
    if (m_hook) {
        UnhookWindowsHookEx(m_hook);
        m_hook = nullptr;
    }
    // Null when the window was opened with its close already queued; then there is just the end to
    // wait for.
    if (m_window)
        PostMessageW(m_window, WM_CLOSE, 0, 0);
    // The event is waited on first because join has no timeout.
    if (WaitForSingleObject(m_ended, timeoutMs) != WAIT_OBJECT_0) {
        ADD_FAILURE() << "the main window did not close";
        return false;
    }
    m_thread.join();
    m_window = nullptr;
    return true;
}

LRESULT CALLBACK MainWindowSession::RunHook(int code, WPARAM wParam, LPARAM lParam)
{
    const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
    // This kind of hook sees sent messages, not posted ones, so Run has to use SendMessageW.
    if (code == HC_ACTION && sent->message == RunMessage())
        (*reinterpret_cast<const std::function<void()>*>(sent->lParam))();
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

void MainWindowSession::Run(const std::function<void()>& fn)
{
    // Blocks until the hook has run fn, which keeps the pointer to the caller's object valid and
    // lets OnUi's lambdas capture locals by reference.
    SendMessageW(m_window, RunMessage(), 0, reinterpret_cast<LPARAM>(&fn));
}

bool MainWindowSession::WaitOnUi(const std::function<bool()>& fn, DWORD timeoutMs)
{
    const DWORD start = GetTickCount();
    // The condition is tried at least once, even with a timeout of 0.
    do {
        if (OnUi(fn))
            return true;
        Sleep(20);
    } while (GetTickCount() - start < timeoutMs);
    return false;
}

bool MainWindowSession::WaitForStartupPath(DWORD timeoutMs)
{
    // Read on the UI thread, where the window itself works with its members.
    return WaitOnUi([this] { return !m_dialog->m_startupPath.IsEmpty(); }, timeoutMs);
}

bool MainWindowSession::WaitReady(DWORD timeoutMs)
{
    return WaitOnUi([this] { return m_dialog->m_bReady; }, timeoutMs);
}

std::wstring MainWindowSession::Text(HWND window) const
{
    // One extra element holds the terminator, so an empty caption still gives a valid buffer.
    std::vector<wchar_t> text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
    return text.data();
}

RECT MainWindowSession::ClientRect(int id) const
{
    RECT rect = {};
    GetWindowRect(Control(id), &rect);
    // The RECT is passed as its two corner points, converted from screen to client coordinates.
    MapWindowPoints(nullptr, m_window, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

std::wstring MainWindowSession::ProgramFolder()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder = path;
    // The trailing backslash stays, so callers can append a name directly: C:\a\t.exe has its last
    // backslash at index 4, and the first 5 characters give C:\a\.
    return folder.substr(0, folder.rfind(L'\\') + 1);
}

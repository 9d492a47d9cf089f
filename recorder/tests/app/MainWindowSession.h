#pragma once
// The real main window for a test: run modally on a UI thread of its own, as the program
// runs it, with its controls found by id and code run on its UI thread (so a test reads
// the window's members and calls its operations where the window itself would).

#include <windows.h>

#include <functional>
#include <string>
#include <thread>
#include <type_traits>

#include "LarkdeckDlg.h"

class MainWindowSession {
public:
    // Opens the window and returns once it is visible; the start-up worker runs meanwhile.
    MainWindowSession();
    // Opens the window with its close request already queued while it is being made, ahead of
    // anything its start-up worker posts: the window closes before any proposal reaches it, as
    // when a busy machine starts the worker late. Close() waits for the end.
    struct ClosedBeforeStartup {};
    explicit MainWindowSession(ClosedBeforeStartup);
    // Opens the window with text typed into its path box before the start-up worker's proposal
    // reaches it: the typing is queued while the window is being made, ahead of anything the
    // worker posts, and done as keys reaching the box once it exists. With closedAtOnce the
    // close request follows the typing, so the window closes before the proposal arrives and
    // Close() waits for the end.
    struct TypedBeforeStartup {
        std::wstring text;
        bool closedAtOnce = false;
    };
    explicit MainWindowSession(const TypedBeforeStartup& typed);
    // Closes the window if it is still open.
    ~MainWindowSession();
    MainWindowSession(const MainWindowSession&) = delete;
    MainWindowSession& operator=(const MainWindowSession&) = delete;

    HWND Window() const { return m_window; }
    HWND Control(int id) const { return GetDlgItem(m_window, id); }
    CLarkdeckDlg& Dialog() { return *m_dialog; }

    // Runs fn on the window's UI thread and gives back its result.
    template <class F> auto OnUi(F fn) -> decltype(fn())
    {
        using Result = decltype(fn());
        if constexpr (std::is_void_v<Result>) {
            Run(std::function<void()>(fn));
        } else {
            Result result{};
            Run([&] { result = fn(); });
            return result;
        }
    }

    // Waits until fn, run on the UI thread, is true; false after timeoutMs.
    bool WaitOnUi(const std::function<bool()>& fn, DWORD timeoutMs = 20000);
    // Waits until the start-up worker's path is in the path box (it replaces the placeholder).
    bool WaitForStartupPath(DWORD timeoutMs = 20000);
    // Waits until timer 0 has built the panels and Record works.
    bool WaitReady(DWORD timeoutMs = 20000);

    // Closes the window as its close box does and waits for the modal loop to end and the
    // window object to be destroyed. False when that did not happen within timeoutMs.
    bool Close(DWORD timeoutMs = 30000);

    std::wstring Text(HWND window) const;
    std::wstring Title() const { return Text(m_window); }
    // The control's rectangle in the window's client coordinates.
    RECT ClientRect(int id) const;

    // The folder of the test program, which the window takes as the program folder.
    static std::wstring ProgramFolder();

private:
    void Start();
    void WaitOpened();
    void Run(const std::function<void()>& fn);
    void UiThread();
    static LRESULT CALLBACK RunHook(int code, WPARAM wParam, LPARAM lParam);

    std::thread m_thread;
    HANDLE m_opened = nullptr;
    HANDLE m_ended = nullptr;
    CLarkdeckDlg* m_dialog = nullptr;
    DWORD m_uiThreadId = 0;
    HWND m_window = nullptr;
    HHOOK m_hook = nullptr;
    bool m_closed = false;
    bool m_closeBeforeStartup = false;
    bool m_typeBeforeStartup = false;
};

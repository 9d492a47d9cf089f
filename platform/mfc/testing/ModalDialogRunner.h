#pragma once
// Runs a CDialog modally with a script that acts inside its modal loop, so a test never
// blocks: once the dialog's window is shown, the script runs on the UI thread (it may click
// controls with BM_CLICK, send keys, read texts and rectangles, post IDOK, ...); if the
// dialog is still open after the time limit, it is ended with TimedOut.
//
//     ModalDialogRunner runner;
//     INT_PTR result = runner.Run(dialog, [](HWND hDlg) {
//         PostMessageW(GetDlgItem(hDlg, IDOK), BM_CLICK, 0, 0);
//     });
//     EXPECT_FALSE(runner.TimedOut());
//
// Runners nest: a script may start another dialog (posting a click that opens it) whose
// own runner then acts inside the inner modal loop.

#include <windows.h>

#include <functional>
#include <map>

#include "afxwin.h"

class ModalDialogRunner {
public:
    // DoModal's result when the time limit ended the dialog.
    static constexpr int kTimedOut = -0x7EAD;

    INT_PTR Run(CDialog& dialog, std::function<void(HWND)> script, DWORD limitMs = 5000)
    {
        m_dialog = &dialog;
        m_script = std::move(script);
        m_started = false;
        m_timedOut = false;
        m_deadline = GetTickCount() + limitMs;
        const UINT_PTR timer = SetTimer(nullptr, 0, 20, &ModalDialogRunner::Tick);
        Runners()[timer] = this;
        const INT_PTR result = dialog.DoModal();
        KillTimer(nullptr, timer);
        Runners().erase(timer);
        return result;
    }

    bool TimedOut() const { return m_timedOut; }
    // Whether the script ran (the dialog's window was shown).
    bool ScriptRan() const { return m_started; }

private:
    // The runners of this thread by their timers.
    static std::map<UINT_PTR, ModalDialogRunner*>& Runners()
    {
        static thread_local std::map<UINT_PTR, ModalDialogRunner*> runners;
        return runners;
    }

    static void CALLBACK Tick(HWND, UINT, UINT_PTR timer, DWORD)
    {
        const auto found = Runners().find(timer);
        if (found == Runners().end())
            return;
        ModalDialogRunner* self = found->second;
        const HWND hDlg = self->m_dialog->m_hWnd;
        if (!self->m_started && hDlg != nullptr && IsWindowVisible(hDlg)) {
            self->m_started = true;
            self->m_script(hDlg);
        } else if (static_cast<LONG>(GetTickCount() - self->m_deadline) > 0 && !self->m_timedOut) {
            // Also when the dialog's window is gone while its loop still runs.
            self->m_timedOut = true;
            self->m_dialog->EndDialog(kTimedOut);
        }
    }

    CDialog* m_dialog = nullptr;
    std::function<void(HWND)> m_script;
    bool m_started = false;
    bool m_timedOut = false;
    DWORD m_deadline = 0;
};

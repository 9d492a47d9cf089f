#pragma once
// Records every message box as MessageBoxRecorder does, but holds the first box that the test
// picks open until the test releases it, as a user who has not answered yet: the thread that
// shows it waits in a message loop of its own, as in a real modal box, so the windows of that
// thread keep handling what is sent and posted to them. Every other box is answered at once.
// A box that asks Yes or No is answered Yes.

#include <windows.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "afxmsgbox.h"

class HeldMessageBox {
public:
    struct Box {
        std::wstring text;
        std::wstring caption;
        DWORD thread;
    };
    // Picks the box to hold, from its text, caption and the thread that shows it.
    using Pick = std::function<bool(const Box&)>;

    explicit HeldMessageBox(Pick pick)
    {
        State& state = Shared();
        state.pick = std::move(pick);
        state.boxes.clear();
        state.held = false;
        state.opened = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        state.release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        m_previous = AfxSetMessageBoxHook(&HeldMessageBox::Show);
    }
    // Lets a box still held go, so that no thread is left waiting in it.
    ~HeldMessageBox()
    {
        State& state = Shared();
        SetEvent(state.release);
        AfxSetMessageBoxHook(m_previous);
        std::lock_guard<std::mutex> lock(state.mutex);
        state.pick = nullptr;
    }
    HeldMessageBox(const HeldMessageBox&) = delete;
    HeldMessageBox& operator=(const HeldMessageBox&) = delete;

    // Waits until the picked box is shown; false after timeoutMs.
    bool WaitOpened(DWORD timeoutMs) const { return WaitForSingleObject(Shared().opened, timeoutMs) == WAIT_OBJECT_0; }
    // Answers the held box.
    void Release() const { SetEvent(Shared().release); }

    std::vector<Box> Boxes() const
    {
        State& state = Shared();
        std::lock_guard<std::mutex> lock(state.mutex);
        return state.boxes;
    }
    std::vector<std::wstring> Texts() const
    {
        std::vector<std::wstring> texts;
        for (const Box& box : Boxes())
            texts.push_back(box.text);
        return texts;
    }

private:
    struct State {
        std::mutex mutex;
        Pick pick;
        std::vector<Box> boxes;
        bool held = false;
        HANDLE opened = nullptr;
        HANDLE release = nullptr;
    };
    // The events live as long as the process: a thread may still leave a box after the test.
    static State& Shared()
    {
        static State* state = new State();
        return *state;
    }

    static int Show(const wchar_t* text, const wchar_t* caption, UINT type)
    {
        State& state = Shared();
        const Box box = {text, caption, GetCurrentThreadId()};
        bool hold = false;
        HANDLE opened = nullptr;
        HANDLE release = nullptr;
        {
            std::lock_guard<std::mutex> lock(state.mutex);
            state.boxes.push_back(box);
            hold = !state.held && state.pick && state.pick(box);
            state.held = state.held || hold;
            opened = state.opened;
            release = state.release;
        }
        if (hold) {
            SetEvent(opened);
            WaitInMessageLoop(release);
        }
        return (type & MB_TYPEMASK) == MB_YESNO ? IDYES : IDOK;
    }

    static void WaitInMessageLoop(HANDLE release)
    {
        while (MsgWaitForMultipleObjects(1, &release, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0) {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                if (msg.message == WM_QUIT) {
                    PostQuitMessage(static_cast<int>(msg.wParam));
                    return;
                }
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
        }
    }

    AfxMessageBoxHook m_previous = nullptr;
};

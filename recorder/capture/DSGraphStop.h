#pragma once
// A recording graph's Stop made on a thread of its own, so that its caller waits for it only
// as long as it chooses: a capture device whose driver hangs, or one pulled out while it
// captures, can keep IMediaControl::Stop from returning for good. When the caller gives up,
// it leaves what the graph is made of to that thread, which lets it go once Stop returns.
//
// Nothing waits for a thread left behind. One still in its Stop when the process ends is ended
// with the process, and its graph is never released: the process's end frees what it held.
// Graphs left behind are few: while kMostLeftBehind of them have not stopped, the window
// starts no new take (LeftBehind).

#include <windows.h>
#include <control.h>
#include <wrl/client.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class DSGraphStop {
public:
    static constexpr int kMostLeftBehind = 4;

    // Calls Stop on control on a thread of its own. When no thread can be started, Stop is
    // called here and has returned when this returns.
    static std::shared_ptr<DSGraphStop> Start(IMediaControl* control);
    ~DSGraphStop();
    DSGraphStop(const DSGraphStop&) = delete;
    DSGraphStop& operator=(const DSGraphStop&) = delete;

    // True once Stop has returned; waits for it at most boundMs.
    bool Wait(DWORD boundMs);
    // Hands release (what lets the graph go) to the stop's thread, which runs it once Stop has
    // returned; runs it here at once when Stop has returned already.
    void LeaveBehind(std::function<void()> release);

    // Graphs of the process left behind whose Stop has not returned yet.
    static int LeftBehind() { return s_leftBehind; }

private:
    explicit DSGraphStop(IMediaControl* control);
    static DWORD WINAPI StopThread(LPVOID param);
    // Stops the graph, then lets it go when it was left behind meanwhile.
    void StopAndRelease();

    Microsoft::WRL::ComPtr<IMediaControl> m_control; // used by the stop's thread only
    HANDLE m_stopped; // manual-reset event, set once Stop has returned
    std::mutex m_lock; // guards the two members below
    bool m_done;
    std::function<void()> m_release;

    static std::atomic<int> s_leftBehind;
};

#pragma once
// Holds up the streaming threads of Wine's audio capture filter in this process, as a busy
// machine holds them up: every thread that started in qcap.dll is suspended while this lives,
// or until Release.

#include <windows.h>

#include <vector>

class HeldCaptureThreads {
public:
    HeldCaptureThreads();
    ~HeldCaptureThreads() { Release(); }
    HeldCaptureThreads(const HeldCaptureThreads&) = delete;
    HeldCaptureThreads& operator=(const HeldCaptureThreads&) = delete;

    // How many threads are held.
    size_t Count() const { return m_threads.size(); }
    void Release();

private:
    std::vector<HANDLE> m_threads;
};

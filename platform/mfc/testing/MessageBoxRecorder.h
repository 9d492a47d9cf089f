#pragma once
// While alive, records the text of every message box instead of showing it, and answers
// each with IDOK. Boxes may come from any thread.

#include <mutex>
#include <string>
#include <vector>

#include "afxmsgbox.h"

class MessageBoxRecorder {
public:
    MessageBoxRecorder() { m_previous = AfxSetMessageBoxHook(&MessageBoxRecorder::Record); }
    ~MessageBoxRecorder()
    {
        AfxSetMessageBoxHook(m_previous);
        Clear();
    }
    MessageBoxRecorder(const MessageBoxRecorder&) = delete;
    MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

    std::vector<std::wstring> Texts() const
    {
        std::lock_guard<std::mutex> lock(Mutex());
        return Store();
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(Mutex());
        Store().clear();
    }

private:
    static int Record(const wchar_t* text, UINT)
    {
        std::lock_guard<std::mutex> lock(Mutex());
        Store().push_back(text);
        return IDOK;
    }
    static std::mutex& Mutex() { static std::mutex mutex; return mutex; }
    static std::vector<std::wstring>& Store() { static std::vector<std::wstring> texts; return texts; }

    AfxMessageBoxHook m_previous = nullptr;
};

#pragma once
// Collects what this process passes to OutputDebugString while the object lives.
// Without a debugger attached, OutputDebugString raises DBG_PRINTEXCEPTION_WIDE_C (or
// DBG_PRINTEXCEPTION_C for 8-bit text) with the text; a first vectored handler sees it
// before anybody else, and dismissing it changes nothing for the code that sent it.

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <string>
#include <vector>

// Captures may overlap: each gets every text sent while it lives, in a list of its own. One
// handler serves them all, installed by the first and removed with the last.
class DebugOutputCapture {
public:
    DebugOutputCapture()
    {
        std::lock_guard<std::mutex> hold(Mutex());
        if (Live().empty())
            Handler() = AddVectoredExceptionHandler(1, &Handle);
        Live().push_back(this);
    }
    ~DebugOutputCapture()
    {
        std::lock_guard<std::mutex> hold(Mutex());
        Live().erase(std::remove(Live().begin(), Live().end(), this), Live().end());
        if (Live().empty()) {
            RemoveVectoredExceptionHandler(Handler());
            Handler() = nullptr;
        }
    }
    DebugOutputCapture(const DebugOutputCapture&) = delete;
    DebugOutputCapture& operator=(const DebugOutputCapture&) = delete;

    std::vector<std::wstring> Texts() const
    {
        std::lock_guard<std::mutex> hold(Mutex());
        return m_texts;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> hold(Mutex());
        m_texts.clear();
    }

private:
    static LONG CALLBACK Handle(EXCEPTION_POINTERS* info)
    {
        const EXCEPTION_RECORD* record = info->ExceptionRecord;
        if (record->NumberParameters < 2)
            return EXCEPTION_CONTINUE_SEARCH;
        const size_t length = static_cast<size_t>(record->ExceptionInformation[0]);
        std::wstring text;
        if (record->ExceptionCode == DBG_PRINTEXCEPTION_WIDE_C) {
            const auto* wide = reinterpret_cast<const wchar_t*>(record->ExceptionInformation[1]);
            text.assign(wide, wcsnlen(wide, length));
        } else if (record->ExceptionCode == DBG_PRINTEXCEPTION_C) {
            const auto* narrow = reinterpret_cast<const char*>(record->ExceptionInformation[1]);
            text.assign(narrow, narrow + strnlen(narrow, length));
        } else {
            return EXCEPTION_CONTINUE_SEARCH;
        }
        std::lock_guard<std::mutex> hold(Mutex());
        if (Live().empty())
            return EXCEPTION_CONTINUE_SEARCH;
        for (DebugOutputCapture* capture : Live())
            capture->m_texts.push_back(text);
        return EXCEPTION_CONTINUE_EXECUTION;
    }

    static std::mutex& Mutex()
    {
        static std::mutex mutex;
        return mutex;
    }
    static std::vector<DebugOutputCapture*>& Live()
    {
        static std::vector<DebugOutputCapture*> live;
        return live;
    }
    static PVOID& Handler()
    {
        static PVOID handler = nullptr;
        return handler;
    }

    std::vector<std::wstring> m_texts;
};

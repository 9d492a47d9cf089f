#pragma once
// Collects what this process passes to OutputDebugString while the object lives.
// Without a debugger attached, OutputDebugString raises DBG_PRINTEXCEPTION_WIDE_C (or
// DBG_PRINTEXCEPTION_C for 8-bit text) with the text; a first vectored handler sees it
// before anybody else, and dismissing it changes nothing for the code that sent it.

#include <windows.h>

#include <cstring>
#include <cwchar>
#include <mutex>
#include <string>
#include <vector>

class DebugOutputCapture {
public:
    DebugOutputCapture()
    {
        Clear();
        s_handler = AddVectoredExceptionHandler(1, &Handle);
    }
    ~DebugOutputCapture() { RemoveVectoredExceptionHandler(s_handler); }
    DebugOutputCapture(const DebugOutputCapture&) = delete;
    DebugOutputCapture& operator=(const DebugOutputCapture&) = delete;

    std::vector<std::wstring> Texts() const
    {
        std::lock_guard<std::mutex> hold(s_mutex);
        return s_texts;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> hold(s_mutex);
        s_texts.clear();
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
        std::lock_guard<std::mutex> hold(s_mutex);
        s_texts.push_back(text);
        return EXCEPTION_CONTINUE_EXECUTION;
    }

    static inline PVOID s_handler = nullptr;
    static inline std::mutex s_mutex;
    static inline std::vector<std::wstring> s_texts;
};

#pragma once
// Collects what this process passes to OutputDebugStringW while the object lives.
// Without a debugger attached, OutputDebugStringW raises DBG_PRINTEXCEPTION_WIDE_C with the
// text; a first vectored handler sees it before anybody else.

#include <windows.h>

#include <cwchar>
#include <mutex>
#include <string>
#include <vector>

class DebugOutputCapture {
public:
    DebugOutputCapture()
    {
        {
            std::lock_guard<std::mutex> hold(s_mutex);
            s_texts.clear();
        }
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

private:
    static constexpr DWORD kWidePrint = 0x4001000A; // DBG_PRINTEXCEPTION_WIDE_C

    static LONG CALLBACK Handle(EXCEPTION_POINTERS* info)
    {
        const EXCEPTION_RECORD* record = info->ExceptionRecord;
        if (record->ExceptionCode != kWidePrint || record->NumberParameters < 2)
            return EXCEPTION_CONTINUE_SEARCH;
        const auto* text = reinterpret_cast<const wchar_t*>(record->ExceptionInformation[1]);
        const size_t length = static_cast<size_t>(record->ExceptionInformation[0]);
        std::lock_guard<std::mutex> hold(s_mutex);
        s_texts.emplace_back(text, wcsnlen(text, length));
        return EXCEPTION_CONTINUE_EXECUTION;
    }

    static inline PVOID s_handler = nullptr;
    static inline std::mutex s_mutex;
    static inline std::vector<std::wstring> s_texts;
};

#pragma once
// While alive, collects the ring buffers' trace lines from the debug output of this process.
// Without a debugger, OutputDebugString raises an exception that a vectored handler may take
// and dismiss, which is how the lines are caught without changing the code that sends them.

#include <windows.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

class TraceRecorder {
public:
    TraceRecorder()
    {
        Clear();
        m_handler = AddVectoredExceptionHandler(1, &TraceRecorder::Catch);
    }
    ~TraceRecorder() { RemoveVectoredExceptionHandler(m_handler); }
    TraceRecorder(const TraceRecorder&) = delete;
    TraceRecorder& operator=(const TraceRecorder&) = delete;

    // The ring buffers' lines, in order; other debug output is left out.
    std::vector<std::wstring> Lines() const
    {
        std::lock_guard<std::mutex> lock(Mutex());
        return Store();
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(Mutex());
        Store().clear();
    }

    static std::wstring Line(int filled, int freeBytes, int size, int written)
    {
        return L"After Write Filled Size=" + std::to_wstring(filled) + L" Free Size=" + std::to_wstring(freeBytes) +
               L" Buffer Len=" + std::to_wstring(size) + L" Write=" + std::to_wstring(written) + L"\n";
    }

private:
    static LONG CALLBACK Catch(EXCEPTION_POINTERS* info)
    {
        const EXCEPTION_RECORD& record = *info->ExceptionRecord;
        if (record.NumberParameters < 2)
            return EXCEPTION_CONTINUE_SEARCH;
        std::wstring text;
        if (record.ExceptionCode == DBG_PRINTEXCEPTION_WIDE_C) {
            text = reinterpret_cast<const wchar_t*>(record.ExceptionInformation[1]);
        } else if (record.ExceptionCode == DBG_PRINTEXCEPTION_C) {
            const char* narrow = reinterpret_cast<const char*>(record.ExceptionInformation[1]);
            text.assign(narrow, narrow + strlen(narrow));
        } else {
            return EXCEPTION_CONTINUE_SEARCH;
        }
        if (text.compare(0, 11, L"After Write") == 0) {
            std::lock_guard<std::mutex> lock(Mutex());
            Store().push_back(text);
        }
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    static std::mutex& Mutex() { static std::mutex mutex; return mutex; }
    static std::vector<std::wstring>& Store() { static std::vector<std::wstring> lines; return lines; }

    PVOID m_handler = nullptr;
};

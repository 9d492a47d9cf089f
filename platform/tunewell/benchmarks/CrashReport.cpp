#include "CrashReport.h"

#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace {

wchar_t g_reportPath[MAX_PATH];
std::atomic<const char*> g_step{"starting"};
std::atomic<int> g_count{0};
std::atomic<bool> g_reporting{false};

const int kMaxFrames = 64;

// A report is put together in a fixed buffer and written with the system's own file calls:
// a crash may come from a corrupted heap, so nothing here allocates until the report is out.
class Report {
public:
    void Add(const char* format, ...)
    {
        va_list args;
        va_start(args, format);
        const int written = std::vsnprintf(m_text + m_used, sizeof(m_text) - m_used, format, args);
        va_end(args);
        if (written > 0)
            m_used = std::min(m_used + size_t(written), sizeof(m_text) - 1);
    }
    // "module+0xoffset", or the bare address outside every module.
    void AddWhere(DWORD64 address)
    {
        HMODULE module = nullptr;
        wchar_t path[MAX_PATH] = {};
        if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                               reinterpret_cast<const wchar_t*>(address), &module) &&
            GetModuleFileNameW(module, path, MAX_PATH)) {
            const wchar_t* name = wcsrchr(path, L'\\');
            Add("%ls+0x%llx", name ? name + 1 : path,
                static_cast<unsigned long long>(address - reinterpret_cast<DWORD64>(module)));
        } else {
            Add("0x%llx", static_cast<unsigned long long>(address));
        }
    }
    void AddStack(const DWORD64* frames, int count)
    {
        for (int depth = 0; depth < count; ++depth) {
            Add("  #%d ", depth);
            AddWhere(frames[depth]);
            Add("\n");
        }
    }
    // Names are added last: reading one allocates.
    void AddThreadName(HANDLE thread)
    {
        wchar_t* name = nullptr;
        if (SUCCEEDED(GetThreadDescription(thread, &name)) && name) {
            if (*name)
                Add(" \"%ls\"", name);
            LocalFree(name);
        }
    }
    bool WriteTo(const wchar_t* path, DWORD disposition) const
    {
        const HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, disposition,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return false;
        DWORD written = 0;
        WriteFile(file, m_text, DWORD(m_used), &written, nullptr);
        CloseHandle(file);
        return true;
    }
    void Clear() { m_used = 0; }

private:
    char m_text[8192];
    size_t m_used = 0;
};

#ifdef _WIN64
// The return addresses of a stack, by the modules' unwind tables, from the given frame outwards.
int Frames(CONTEXT context, DWORD64* frames)
{
    int count = 0;
    while (count < kMaxFrames && context.Rip) {
        frames[count++] = context.Rip;
        DWORD64 imageBase = 0;
        PRUNTIME_FUNCTION function = RtlLookupFunctionEntry(context.Rip, &imageBase, nullptr);
        if (function) {
            void* handlerData = nullptr;
            DWORD64 establisher = 0;
            RtlVirtualUnwind(UNW_FLAG_NHANDLER, imageBase, context.Rip, function, &context, &handlerData,
                             &establisher, nullptr);
        } else {
            // A leaf function: its return address is on top of the stack.
            if (IsBadReadPtr(reinterpret_cast<void*>(context.Rsp), sizeof(DWORD64)))
                break;
            context.Rip = *reinterpret_cast<DWORD64*>(context.Rsp);
            context.Rsp += sizeof(DWORD64);
        }
    }
    return count;
}
#else
// The return addresses of a stack, from the given frame outwards along the frame-pointer chain
// (32-bit Windows has no unwind tables): frames of code built without frame pointers are
// skipped, and the walk stops where the chain leaves the stack.
int Frames(const CONTEXT& context, DWORD64* frames)
{
    int count = 0;
    frames[count++] = context.Eip;
    DWORD frame = context.Ebp;
    while (count < kMaxFrames && frame >= context.Esp &&
           !IsBadReadPtr(reinterpret_cast<void*>(frame), 2 * sizeof(DWORD))) {
        const DWORD* link = reinterpret_cast<const DWORD*>(frame);
        if (link[1] == 0)
            break;
        frames[count++] = link[1];
        if (link[0] <= frame)
            break;
        frame = link[0];
    }
    return count;
}
#endif

Report g_crash;

LONG WINAPI WriteReport(EXCEPTION_POINTERS* exception)
{
    // A fault while reporting ends the program with the first report.
    if (g_reporting.exchange(true))
        return EXCEPTION_EXECUTE_HANDLER;
    const EXCEPTION_RECORD& record = *exception->ExceptionRecord;
    g_crash.Add("exception 0x%08lX at ", record.ExceptionCode);
    g_crash.AddWhere(reinterpret_cast<DWORD64>(record.ExceptionAddress));
    g_crash.Add("\n");
    if (record.ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record.NumberParameters >= 2) {
        const ULONG_PTR kind = record.ExceptionInformation[0];
        g_crash.Add("%s of 0x%llx\n", kind == 0 ? "read" : kind == 1 ? "write" : "execute",
                    static_cast<unsigned long long>(record.ExceptionInformation[1]));
    }
    g_crash.Add("during %s, round %d\n", g_step.load(), g_count.load());
    DWORD64 frames[kMaxFrames];
    g_crash.AddStack(frames, Frames(*exception->ContextRecord, frames));
    g_crash.Add("on thread %lu", GetCurrentThreadId());
    g_crash.WriteTo(g_reportPath, CREATE_ALWAYS);
    g_crash.Clear();
    g_crash.AddThreadName(GetCurrentThread());
    g_crash.Add("\n");
    g_crash.WriteTo(g_reportPath, OPEN_EXISTING);
    return EXCEPTION_EXECUTE_HANDLER;
}

} // namespace

void ReportCrashesTo(const std::wstring& path)
{
    lstrcpynW(g_reportPath, path.c_str(), MAX_PATH);
    SetUnhandledExceptionFilter(WriteReport);
}

void NoteStep(const char* step, int count)
{
    g_step = step;
    g_count = count;
}

void WriteThreadStacks(const std::wstring& path)
{
    Report report;
    report.WriteTo(path.c_str(), CREATE_ALWAYS);
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != GetCurrentProcessId() || entry.th32ThreadID == GetCurrentThreadId())
            continue;
        const HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT | THREAD_QUERY_LIMITED_INFORMATION,
                                         FALSE, entry.th32ThreadID);
        if (!thread)
            continue;
        // The stack is read while the thread stands still; names are looked up after, since
        // that takes the loader's lock, which the thread may hold.
        DWORD64 frames[kMaxFrames];
        int count = 0;
        if (SuspendThread(thread) != DWORD(-1)) {
            CONTEXT context = {};
            context.ContextFlags = CONTEXT_FULL;
            if (GetThreadContext(thread, &context))
                count = Frames(context, frames);
            ResumeThread(thread);
        }
        report.Clear();
        report.Add("thread %lu", entry.th32ThreadID);
        report.AddThreadName(thread);
        report.Add("\n");
        report.AddStack(frames, count);
        report.WriteTo(path.c_str(), OPEN_EXISTING);
        CloseHandle(thread);
    }
    CloseHandle(snapshot);
}

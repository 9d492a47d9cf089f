// One minute recorded through the real main window with the test microphone, as a user
// records it: prints the program's CPU time per recorded second (all of its threads: window,
// capture graph, mixer, pump and encoder), the ring buffer's highest fill and the bytes it
// dropped. Goals: nothing dropped, well under 5 % of one core.

#include <windows.h>
#include <tlhelp32.h>
#include <winternl.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "DSCaptureSession.h"
#include "DebugOutputCapture.h"
#include "MessageBoxRecorder.h"
#include "RecordedFile.h"
#include "RecordingWindow.h"
#include "RingTrace.h"
#include "TempFolder.h"

namespace {

const double kSeconds = 60;
const int kBytesPerSecond = 176400;

double Seconds(const FILETIME& time)
{
    return ((static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime) / 1e7;
}

double ProcessCpuSeconds()
{
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    return Seconds(kernel) + Seconds(user);
}

// The module whose code a thread started in, as the thread's name.
std::wstring StartModule(HANDLE thread)
{
    typedef NTSTATUS(WINAPI * QueryThread)(HANDLE, THREADINFOCLASS, PVOID, ULONG, PULONG);
    static const auto query = reinterpret_cast<QueryThread>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationThread")));
    void* start = nullptr;
    // ThreadQuerySetWin32StartAddress
    if (!query || query(thread, static_cast<THREADINFOCLASS>(9), &start, sizeof(start), nullptr) != 0)
        return L"?";
    HMODULE module = nullptr;
    wchar_t name[MAX_PATH] = L"?";
    if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<LPCWSTR>(start), &module))
        GetModuleFileNameW(module, name, MAX_PATH);
    const std::wstring path = name;
    return path.substr(path.find_last_of(L'\\') + 1);
}

// CPU seconds of every thread of the process, by thread id, with the module it started in.
std::map<DWORD, std::pair<std::wstring, double>> ThreadCpu()
{
    std::map<DWORD, std::pair<std::wstring, double>> threads;
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != GetCurrentProcessId())
            continue;
        const HANDLE thread = OpenThread(THREAD_QUERY_INFORMATION, FALSE, entry.th32ThreadID);
        if (!thread)
            continue;
        FILETIME created, exited, kernel, user;
        if (GetThreadTimes(thread, &created, &exited, &kernel, &user))
            threads[entry.th32ThreadID] = {StartModule(thread), Seconds(kernel) + Seconds(user)};
        CloseHandle(thread);
    }
    CloseHandle(snapshot);
    return threads;
}

// What the pump had not taken when the graph stopped; the ring is emptied.
long long LeftInRing(RecordingWindow& window)
{
    return window.OnUi([&] {
        DSAudioGraph* graph = window.Dialog().m_pCaptureSession->GetRecordingGraph();
        CQueueBuffer* ring = graph->GetGrabberCallback().GetQueueBuffer();
        BYTE block[4096];
        long long left = 0;
        for (int count; (count = ring->Read(block, sizeof(block))) > 0;)
            left += count;
        return left;
    });
}

} // namespace

int main()
{
    MessageBoxRecorder boxes;
    TempFolder folder;
    const std::wstring path = folder / L"benchmark.mp3";
    RecordingWindow window;
    const std::wstring proposed = window.Text(window.Control(IDC_SAVE_PATH));
    window.TypePath(path);

    DebugOutputCapture trace;
    const double cpuBefore = ProcessCpuSeconds();
    window.Record();
    // The recording's threads have started: their CPU is counted from here to the Stop.
    Sleep(500);
    const auto threadsBefore = ThreadCpu();
    window.Keep(kSeconds - 0.5);
    const auto threadsAfter = ThreadCpu();
    window.Stop();
    const double cpu = ProcessCpuSeconds() - cpuBefore;
    const RingTrace ring = ReadRingTrace(trace.Texts());
    const long long left = LeftInRing(window);
    // The program folder's "cfg.ini" stays as it was.
    window.TypePath(proposed);
    window.Close();

    const RecordedFile file = ReadRecordedFile(path, folder.Path());
    const long long encoded = static_cast<long long>(file.mono.size()) * 4;
    const long long dropped = ring.bytesWritten - encoded - left;
    printf("recorded %.2f s by the clock; the graph delivered %.2f s of PCM in %d buffers; the file holds %.2f s\n",
           window.RecordedSeconds(), ring.Seconds(), ring.writes, file.Seconds());
    printf("CPU time of the program: %.3f s, %.2f ms per recorded second (%.2f %% of one core)\n", cpu,
           1000 * cpu / window.RecordedSeconds(), 100 * cpu / window.RecordedSeconds());
    printf("ring buffer: highest fill %d of %d bytes (%.1f ms of audio), writes that found it full %d, bytes "
           "dropped %lld\n",
           ring.highestFill, 200000, 1000.0 * ring.highestFill / kBytesPerSecond, ring.fullWrites,
           dropped > 0 ? dropped : 0);
    std::vector<std::pair<double, std::wstring>> busiest;
    for (const auto& thread : threadsAfter) {
        const auto before = threadsBefore.find(thread.first);
        const double spent = thread.second.second - (before == threadsBefore.end() ? 0 : before->second.second);
        busiest.push_back({spent, thread.second.first});
    }
    std::sort(busiest.rbegin(), busiest.rend());
    printf("busiest threads while recording (%% of one core, by the module they started in):");
    for (size_t i = 0; i < busiest.size() && i < 6; ++i)
        printf(" %ls %.2f;", busiest[i].second.c_str(), 100 * busiest[i].first / (kSeconds - 0.5));
    printf("\n");
    for (const std::wstring& box : boxes.Texts())
        fwprintf(stderr, L"message box: %ls\n", box.c_str());
    return file.decoded ? 0 : 1;
}

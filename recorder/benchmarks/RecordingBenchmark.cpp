// One minute recorded through the real main window with the test microphone, as a user
// records it: prints the program's CPU time per recorded second (all of its threads: window,
// capture graph, mixer, pump and encoder), the ring buffer's highest fill and the bytes it
// dropped, and the program's own threads apart from Wine's: the pump (split into encoding and
// the rest, by encoding the same length of sound once more on its own) and every other thread
// started in a module of the program's folder. Goals: nothing dropped, well under 5 % of one
// core in all, the program's own threads at most 2 %.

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
#include "Mp3File.h"
#include "PcmTone.h"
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

void* StartAddress(HANDLE thread)
{
    typedef NTSTATUS(WINAPI * QueryThread)(HANDLE, THREADINFOCLASS, PVOID, ULONG, PULONG);
    static const auto query = reinterpret_cast<QueryThread>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationThread")));
    void* start = nullptr;
    // ThreadQuerySetWin32StartAddress
    if (!query || query(thread, static_cast<THREADINFOCLASS>(9), &start, sizeof(start), nullptr) != 0)
        return nullptr;
    return start;
}

// The full path of the module that holds address, or empty.
std::wstring ModulePath(const void* address)
{
    HMODULE module = nullptr;
    wchar_t name[MAX_PATH] = L"";
    if (address && GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                          GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                      static_cast<LPCWSTR>(address), &module))
        GetModuleFileNameW(module, name, MAX_PATH);
    return name;
}

std::wstring Folder(const std::wstring& path)
{
    return path.substr(0, path.find_last_of(L'\\') + 1);
}

struct ThreadFacts {
    std::wstring module; // file name of the module its code started in, "?" when unknown
    bool ours = false;   // that module lies in the program's folder (Wine's own are elsewhere), or
                         // the C runtime, through which the window's thread here is started
    bool pump = false;   // the encoder pump
    double cpu = 0;      // kernel and user seconds
};

// Every thread of the process, by thread id.
std::map<DWORD, ThreadFacts> ThreadCpu()
{
    const std::wstring programFolder = Folder(ModulePath(reinterpret_cast<void*>(&ThreadCpu)));
    std::map<DWORD, ThreadFacts> threads;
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
        if (GetThreadTimes(thread, &created, &exited, &kernel, &user)) {
            void* start = StartAddress(thread);
            const std::wstring path = ModulePath(start);
            ThreadFacts facts;
            facts.module = path.empty() ? L"?" : path.substr(path.find_last_of(L'\\') + 1);
            facts.ours = !path.empty() && (Folder(path) == programFolder || facts.module == L"msvcrt.dll");
            facts.pump = start == reinterpret_cast<void*>(&CLarkdeckDlg::RecordPumpThread);
            facts.cpu = Seconds(kernel) + Seconds(user);
            threads[entry.th32ThreadID] = facts;
        }
        CloseHandle(thread);
    }
    CloseHandle(snapshot);
    return threads;
}

double ThisThreadCpuSeconds()
{
    FILETIME created, exited, kernel, user;
    GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
    return Seconds(kernel) + Seconds(user);
}

// CPU seconds per second of sound that CMp3Encoder and lame_enc.dll take on their own, fed as
// the pump feeds them: the encoding's part of the pump's time.
double EncodingCpuPerSecond(const TempFolder& folder)
{
    const double seconds = 20;
    const std::vector<BYTE> pcm = MakeStereoTone(440, seconds);
    const double start = ThisThreadCpuSeconds();
    if (!WriteMp3File(folder / L"encoding-only.mp3", pcm))
        return -1;
    return (ThisThreadCpuSeconds() - start) / seconds;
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
    printf("ring buffer: highest fill %d bytes (%.1f ms of audio), writes that found it full %d, bytes "
           "dropped %lld\n",
           ring.highestFill, 1000.0 * ring.highestFill / kBytesPerSecond, ring.fullWrites,
           dropped > 0 ? dropped : 0);
    const double span = kSeconds - 0.5;
    std::vector<std::pair<double, std::wstring>> ours, wine;
    double oursTotal = 0, wineTotal = 0, pump = 0;
    for (const auto& thread : threadsAfter) {
        if (thread.first == GetCurrentThreadId()) // the benchmark's own, waiting out the minute
            continue;
        const auto before = threadsBefore.find(thread.first);
        const double spent = thread.second.cpu - (before == threadsBefore.end() ? 0 : before->second.cpu);
        const std::wstring name = thread.second.pump ? L"pump" : thread.second.module;
        (thread.second.ours ? ours : wine).push_back({spent, name});
        (thread.second.ours ? oursTotal : wineTotal) += spent;
        if (thread.second.pump)
            pump += spent;
    }
    std::sort(ours.rbegin(), ours.rend());
    std::sort(wine.rbegin(), wine.rend());
    printf("the program's own threads while recording: %.2f %% of one core (goal: at most 2 %%):",
           100 * oursTotal / span);
    for (const auto& thread : ours)
        if (thread.first > 0)
            printf(" %ls %.2f;", thread.second.c_str(), 100 * thread.first / span);
    printf("\n");
    // The pump encoded what the file holds, in the span the threads were measured over.
    const double encodingPerSecond = EncodingCpuPerSecond(folder);
    if (encodingPerSecond >= 0) {
        const double encoding = encodingPerSecond * file.Seconds() / window.RecordedSeconds();
        printf("the pump: %.2f %% of one core, of which encoding %.2f %% (CMp3Encoder alone on a tone, per second of "
               "sound the file holds) and the rest, polling the ring every 1 ms, %.2f %%\n",
               100 * pump / span, 100 * encoding, 100 * (pump / span - encoding));
    }
    printf("Wine's threads while recording: %.2f %% of one core; busiest (by the module they started in; the "
           "mixer and the grabber callback run on Wine's capture thread):",
           100 * wineTotal / span);
    for (size_t i = 0; i < wine.size() && i < 6; ++i)
        printf(" %ls %.2f;", wine[i].second.c_str(), 100 * wine[i].first / span);
    printf("\n");
    for (const std::wstring& box : boxes.Texts())
        fwprintf(stderr, L"message box: %ls\n", box.c_str());
    return file.decoded ? 0 : 1;
}

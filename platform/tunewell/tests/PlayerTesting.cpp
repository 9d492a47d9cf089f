/*
 * Builds the tone files, worker threads and process checks that the player's tests rely on. Each
 * tone file is written at its first request into one temp folder held in a static, and later
 * requests get the same path. Both ways of running a task off the test's thread keep the task and
 * its events in a block that the detached thread co-owns, so a caller that stops waiting can leave
 * while the thread goes on using them.
 */
#include "PlayerTesting.h"

#include <tlhelp32.h>

#include <atomic>
#include <memory>
#include <thread>

#include "Mp3File.h"
#include "PcmBytes.h"
#include "PcmTone.h"
#include "TempFolder.h"

namespace {

void Append32(std::string* bytes, DWORD value)
{
    bytes->append(reinterpret_cast<const char*>(&value), 4);
}

// Returning FALSE ends the enumeration at the first visible window of this process; found carries
// the address of the caller's bool.
BOOL CALLBACK FindVisible(HWND window, LPARAM found)
{
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == GetCurrentProcessId() && IsWindowVisible(window)) {
        *reinterpret_cast<bool*>(found) = true;
        return FALSE;
    }
    return TRUE;
}

TempFolder& MediaFolder()
{
    static TempFolder folder;
    return folder;
}

} // namespace

const std::wstring& ToneMp3()
{
    static const std::wstring path = [] {
        const std::wstring mp3 = MediaFolder() / L"tone.mp3";
        WriteMp3File(mp3, MakeStereoTone(kToneHz, kMp3Seconds));
        return mp3;
    }();
    return path;
}

const std::wstring& ToneWav()
{
    static const std::wstring path = [] {
        const std::wstring wav = MediaFolder() / L"tone.wav";
        WriteWavFile(wav, MakeStereoTone(kToneHz, kWavSeconds));
        return wav;
    }();
    return path;
}

std::wstring MediaPath(const std::wstring& name)
{
    return MediaFolder() / name;
}

void WriteWavFile(const std::wstring& path, const std::vector<BYTE>& pcm)
{
    const WAVEFORMATEX format = PcmFormat(44100, 16, 2);
    std::string bytes = "RIFF";
    // The RIFF size counts what follows its own field: 36 header bytes plus the samples. One
    // second of this format is 176400 bytes, which gives 176436.
    Append32(&bytes, static_cast<DWORD>(36 + pcm.size()));
    bytes += "WAVEfmt ";
    Append32(&bytes, 16);
    // A plain PCM format chunk is the first 16 bytes of WAVEFORMATEX; writing cbSize too would
    // contradict the length just written.
    bytes.append(reinterpret_cast<const char*>(&format), 16);
    bytes += "data";
    Append32(&bytes, static_cast<DWORD>(pcm.size()));
    bytes.append(pcm.begin(), pcm.end());
    TempFolder::Write(path, bytes);
}

bool RunWithin(DWORD timeoutMs, std::function<void()> task)
{
    struct Shared {
        ~Shared() { CloseHandle(done); }
        HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        std::function<void()> task;
    };
    auto shared = std::make_shared<Shared>();
    shared->task = std::move(task);
    std::thread([shared] {
        shared->task();
        SetEvent(shared->done);
    }).detach();
    return WaitForSingleObject(shared->done, timeoutMs) == WAIT_OBJECT_0;
}

struct CallerThread::Shared {
    ~Shared()
    {
        CloseHandle(wake);
        CloseHandle(done);
    }
    // Auto-reset, so one signal lets the thread through once, while done is manual-reset and stays
    // signalled until Run clears it.
    HANDLE wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::function<void()> task; // handed over while the thread is idle
    std::atomic<bool> busy{false};
    std::atomic<bool> quit{false};
};

CallerThread::CallerThread() : m_shared(std::make_shared<Shared>())
{
    std::shared_ptr<Shared> shared = m_shared;
    std::thread([shared] {
        // Woken for each task and for the end; a task may hang, and the thread with it.
        while (WaitForSingleObject(shared->wake, INFINITE) == WAIT_OBJECT_0 && !shared->quit) {
            shared->task();
            // Releases whatever the task captured before the caller is told that it has ended.
            shared->task = nullptr;
            shared->busy = false;
            SetEvent(shared->done);
        }
    }).detach();
}

CallerThread::~CallerThread()
{
    // Set before the wake, so that the woken loop sees it and ends instead of calling an empty
    // task.
    m_shared->quit = true;
    SetEvent(m_shared->wake);
}

bool CallerThread::Run(DWORD timeoutMs, std::function<void()> task)
{
    if (m_shared->busy)
        return false;
    ResetEvent(m_shared->done);
    m_shared->busy = true;
    m_shared->task = std::move(task);
    SetEvent(m_shared->wake);
    return WaitForSingleObject(m_shared->done, timeoutMs) == WAIT_OBJECT_0;
}

int ThreadsOfThisProcess()
{
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return -1;
    int count = 0;
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof(entry);
    // A thread snapshot covers the whole system, so each entry's owner is compared with this
    // process.
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        count += entry.th32OwnerProcessID == GetCurrentProcessId();
    CloseHandle(snapshot);
    return count;
}

bool WaitUntil(DWORD timeoutMs, const std::function<bool()>& condition)
{
    const DWORD start = GetTickCount();
    while (!condition()) {
        // The unsigned difference stays right when the tick count wraps to zero during the wait.
        if (GetTickCount() - start > timeoutMs)
            return false;
        Sleep(10);
    }
    return true;
}

double Now()
{
    LARGE_INTEGER count, frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    return double(count.QuadPart) / double(frequency.QuadPart);
}

bool HasVisibleWindow()
{
    bool found = false;
    EnumWindows(FindVisible, reinterpret_cast<LPARAM>(&found));
    return found;
}

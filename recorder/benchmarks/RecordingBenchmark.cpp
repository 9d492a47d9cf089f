// One minute recorded through the real main window with the test microphone, as a user
// records it: prints the program's CPU time per recorded second (all of its threads: window,
// capture graph, mixer, pump and encoder), the ring buffer's highest fill and the bytes it
// dropped. Goals: nothing dropped, well under 5 % of one core.

#include <windows.h>

#include <cstdio>
#include <string>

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

double ProcessCpuSeconds()
{
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    const auto seconds = [](const FILETIME& time) {
        return ((static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime) / 1e7;
    };
    return seconds(kernel) + seconds(user);
}

// What the pump had not taken when the graph stopped; the ring is emptied.
long long LeftInRing(RecordingWindow& window)
{
    return window.OnUi([&] {
        CQueueBuffer* ring = window.Dialog().m_pCaptureSession->GetRecordingGraph()->GetGrabberCallback().GetQueueBuffer();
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
    window.Keep(kSeconds);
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
    for (const std::wstring& box : boxes.Texts())
        fwprintf(stderr, L"message box: %ls\n", box.c_str());
    return file.decoded ? 0 : 1;
}

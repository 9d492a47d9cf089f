// Sixty takes through the real main window with the test microphone, as a user records them one
// after another: prints the handles open in the process before and after, and per take. Wine
// leaks some of its own (an event per filter graph, two registry keys per display name parsed,
// five per listing of a device category); goal: no more than those of one graph and one
// display name a take.

#include <windows.h>

#include <cstdio>
#include <string>

#include "MessageBoxRecorder.h"
#include "ProcessHandles.h"
#include "RecordingWindow.h"
#include "TempFolder.h"

namespace {

const int kTakes = 60;

} // namespace

int main()
{
    MessageBoxRecorder boxes;
    TempFolder folder;
    RecordingWindow window;
    const std::wstring proposed = window.Text(window.Control(IDC_SAVE_PATH));
    const auto take = [&](int number) {
        window.TypePath(folder / (L"take" + std::to_wstring(number) + L".mp3"));
        window.Record();
        window.Keep(0.3);
        window.Stop();
    };
    // The first take loads the libraries and makes the caches that later takes use.
    take(0);
    const int before = static_cast<int>(ProcessHandles());
    for (int i = 1; i <= kTakes; ++i)
        take(i);
    const int after = static_cast<int>(ProcessHandles());
    // The program folder's "cfg.ini" stays as it was.
    window.TypePath(proposed);
    window.Close();
    printf("handles open: %d after the first take, %d after %d more: %.2f a take (Wine's own for one graph and "
           "one display name: 3)\n",
           before, after, kTakes, static_cast<double>(after - before) / kTakes);
    printf("boxes shown: %zu\n", boxes.Texts().size());
    return 0;
}

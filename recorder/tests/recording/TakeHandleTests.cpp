// What each take leaves open in the process. Every fresh take builds its own recording graph
// and binds its devices by display name. Wine leaks handles of its own doing so: an event per
// filter graph and two registry keys per display name parsed, and five registry keys per
// listing of a device category. A take lists no category: the devices were listed once, at
// start-up.

#include <gtest/gtest.h>

#include <windows.h>

#include <iostream>
#include <string>

#include "MessageBoxRecorder.h"
#include "ProcessHandles.h"
#include "RecordingWindow.h"
#include "TempFolder.h"

namespace {

// Wine's own leak for a take of the test microphone alone: one graph, one display name. And
// the takes measured.
const double kWinesHandlesPerTake = 1 + 2;
const int kTakes = 10;

} // namespace

TEST(TakeHandles, ATakeLeavesNoMoreThanWinesOwnHandlesOfItsGraphAndDevice)
{
    MessageBoxRecorder boxes;
    TempFolder folder;
    RecordingWindow window;
    int number = 0;
    const auto take = [&] {
        window.TypePath(folder / (L"take" + std::to_wstring(number++) + L".mp3"));
        window.Record();
        EXPECT_EQ(window.State(), 0x06);
        window.Keep(0.3);
        window.Stop();
    };
    // The first takes load the libraries and make the caches that later takes use.
    take();
    take();
    const DWORD before = ProcessHandles();
    for (int i = 0; i < kTakes; ++i)
        take();
    const DWORD after = ProcessHandles();
    const double perTake = (static_cast<double>(after) - before) / kTakes;
    std::cout << "handles: " << before << " before " << kTakes << " takes, " << after << " after: " << perTake
              << " a take\n";
    EXPECT_LE(perTake, kWinesHandlesPerTake + 0.5);
    EXPECT_TRUE(boxes.Texts().empty());
}

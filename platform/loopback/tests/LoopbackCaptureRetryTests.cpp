// The capture thread's retries: an output it cannot read is tried again for a while and then
// given up, said once; a stream that runs now and then is never given up.

#include <gtest/gtest.h>

#include <windows.h>
#include <audioclient.h>

#include <atomic>

#include "LoopbackCapture.h"

namespace {

const LoopbackCapture::Timing kTiming = {20, 300};

struct GiveUps {
    std::atomic<int> count{0};
    std::atomic<HRESULT> last{S_OK};
    std::atomic<ULONGLONG> at{0};
};

LoopbackCapture::GiveUpHandler Recorder(GiveUps* pGiveUps)
{
    return [pGiveUps](HRESULT hr) {
        pGiveUps->last = hr;
        pGiveUps->at = GetTickCount64();
        ++pGiveUps->count;
    };
}

// Waits up to timeoutMs for the condition.
template <typename Condition>
bool Within(DWORD timeoutMs, Condition condition)
{
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    while (!condition()) {
        if (GetTickCount64() > end) {
            return false;
        }
        Sleep(5);
    }
    return true;
}

TEST(LoopbackCaptureRetryTest, AnOutputThatNeverOpensIsGivenUpOnceAfterTheBound)
{
    for (HRESULT failure : {AUDCLNT_E_UNSUPPORTED_FORMAT, AUDCLNT_E_DEVICE_INVALIDATED, HRESULT_FROM_WIN32(ERROR_NOT_FOUND)}) {
        SCOPED_TRACE(testing::Message() << std::hex << failure);
        std::atomic<int> attempts{0};
        GiveUps giveUps;
        LoopbackCapture capture([&](const std::function<void()>&) { ++attempts; return failure; }, Recorder(&giveUps),
                                kTiming);
        const ULONGLONG started = GetTickCount64();
        ASSERT_EQ(S_OK, capture.Start());
        ASSERT_TRUE(Within(10000, [&] { return giveUps.count > 0; }));
        EXPECT_GE(giveUps.at - started, kTiming.giveUpMs);
        EXPECT_EQ(failure, giveUps.last.load());
        EXPECT_GE(attempts.load(), 2);
        // Given up means no more tries, and nothing said twice.
        const int attemptsThen = attempts;
        Sleep(5 * kTiming.retryMs);
        EXPECT_EQ(attemptsThen, attempts.load());
        EXPECT_EQ(1, giveUps.count.load());
        capture.Stop();
    }
}

TEST(LoopbackCaptureRetryTest, AStreamThatRunsNowAndThenIsNeverGivenUp)
{
    std::atomic<int> attempts{0};
    GiveUps giveUps;
    HANDLE hStop = nullptr;
    LoopbackCapture capture(
        [&](const std::function<void()>& started) {
            // Every other attempt opens a stream that runs a little and then fails.
            if (++attempts % 2 == 0) {
                started();
                WaitForSingleObject(hStop, 50);
            }
            return AUDCLNT_E_DEVICE_INVALIDATED;
        },
        Recorder(&giveUps), kTiming);
    hStop = capture.StopEvent();
    ASSERT_EQ(S_OK, capture.Start());
    Sleep(4 * kTiming.giveUpMs);
    capture.Stop();
    EXPECT_GT(attempts.load(), 4);
    EXPECT_EQ(0, giveUps.count.load());
}

TEST(LoopbackCaptureRetryTest, StoppedBeforeTheBoundSaysNothing)
{
    GiveUps giveUps;
    LoopbackCapture capture([](const std::function<void()>&) { return HRESULT_FROM_WIN32(ERROR_NOT_FOUND); }, Recorder(&giveUps), kTiming);
    ASSERT_EQ(S_OK, capture.Start());
    Sleep(kTiming.giveUpMs / 3);
    capture.Stop();
    Sleep(kTiming.giveUpMs);
    EXPECT_EQ(0, giveUps.count.load());
}

} // namespace

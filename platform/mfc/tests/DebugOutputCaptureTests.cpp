#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DebugOutputCapture.h"

namespace {

using Texts = std::vector<std::wstring>;

// A vectored handler behind every other: it sees debug output only when no handler before
// it has taken it.
class LastInLine {
public:
    LastInLine() { m_handler = AddVectoredExceptionHandler(0, &Handle); }
    ~LastInLine() { RemoveVectoredExceptionHandler(m_handler); }
    LastInLine(const LastInLine&) = delete;
    LastInLine& operator=(const LastInLine&) = delete;

    static bool SawOutput() { return Seen() > 0; }
    static void Reset() { Seen() = 0; }

private:
    static LONG CALLBACK Handle(EXCEPTION_POINTERS* info)
    {
        const DWORD code = info->ExceptionRecord->ExceptionCode;
        if (code == DBG_PRINTEXCEPTION_WIDE_C || code == DBG_PRINTEXCEPTION_C)
            ++Seen();
        return EXCEPTION_CONTINUE_SEARCH;
    }
    static int& Seen()
    {
        static int seen = 0;
        return seen;
    }
    PVOID m_handler;
};

} // namespace

TEST(DebugOutputCapture, CollectsTheTextsSentWhileItLives)
{
    DebugOutputCapture capture;
    OutputDebugStringW(L"wide text");
    OutputDebugStringA("narrow text");
    EXPECT_EQ(capture.Texts(), (Texts{L"wide text", L"narrow text"}));
    capture.Clear();
    EXPECT_TRUE(capture.Texts().empty());
}

// Two captures alive at once each get every text, each keeps its own list, and whichever goes
// first leaves the other capturing; once both are gone, no handler of theirs is left.
TEST(DebugOutputCapture, TwoCapturesAliveAtOnce)
{
    for (bool firstGoesFirst : {true, false}) {
        SCOPED_TRACE(firstGoesFirst ? "first destroyed first" : "second destroyed first");
        LastInLine last;
        auto first = std::make_unique<DebugOutputCapture>();
        OutputDebugStringW(L"one");
        auto second = std::make_unique<DebugOutputCapture>();
        OutputDebugStringW(L"two");
        EXPECT_EQ(first->Texts(), (Texts{L"one", L"two"}));
        EXPECT_EQ(second->Texts(), (Texts{L"two"}));
        second->Clear();
        EXPECT_EQ(first->Texts(), (Texts{L"one", L"two"})) << "clearing one list leaves the other";

        std::unique_ptr<DebugOutputCapture>& gone = firstGoesFirst ? first : second;
        std::unique_ptr<DebugOutputCapture>& kept = firstGoesFirst ? second : first;
        const Texts keptBefore = kept->Texts();
        gone.reset();
        OutputDebugStringW(L"three");
        Texts expected = keptBefore;
        expected.push_back(L"three");
        EXPECT_EQ(kept->Texts(), expected) << "the capture left alive still captures";

        kept.reset();
        LastInLine::Reset();
        OutputDebugStringW(L"after both");
        EXPECT_TRUE(LastInLine::SawOutput()) << "a handler of a destroyed capture still takes the output";
    }
}

/*
 * Tests the logger from the outside: what it returns, which lines reach its appenders, and which
 * appenders it destroys. Most tests open a logger, add a RecordingAppender, log, and compare the
 * recorded lines with the expected text. Handles returned by the add functions are the keys for
 * removal, with 0 meaning failure. Further tests use real console, debug and file appenders, place
 * appenders at chosen addresses, or log from four threads at once.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cwctype>
#include <new>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "DebugOutputCapture.h"
#include "Logger.h"
#include "TempFolder.h"

using Tavrin::Logger;
using Tavrin::LogLevel;

namespace {

// Keeps the lines it is given; counts its destruction.
class RecordingAppender : public Tavrin::Appender {
public:
    // The counter behind destroyed must outlive the appender, because the destructor writes to it.
    explicit RecordingAppender(bool owned, int* destroyed = nullptr)
        : m_owned(owned), m_destroyed(destroyed)
    {
    }
    ~RecordingAppender() override
    {
        if (m_destroyed)
            ++*m_destroyed;
    }
    int write(const std::wstring& line) override
    {
        // The vector has no lock of its own, so calls from several threads must be serialised by
        // the logger.
        lines.push_back(line);
        return 0;
    }
    bool open(Tavrin::OpenType) override { return true; }
    void close() override { ++closed; }
    bool owned() override { return m_owned; }

    std::vector<std::wstring> lines;
    // Counts close calls, so a test can show that an appender that is not owned was left open.
    int closed = 0;

private:
    bool m_owned;
    int* m_destroyed;
};

// Two appenders whose addresses are 4 GB apart and whose low 32 bits are all 0 (64-bit), or
// 64 KB apart (32-bit, where a pointer is no wider than a handle).
class AppendersFarApart {
public:
    AppendersFarApart()
    {
        // Twice the distance leaves room for rounding up. A 64-bit region at 0x123450000 ends at
        // 0x323450000; the aligned addresses 0x200000000 and 0x300000000 both lie inside.
        // Reserving takes address space only, so the 8 GB need no memory.
        const SIZE_T span = 2 * kApart;
        m_region = VirtualAlloc(nullptr, span, MEM_RESERVE, PAGE_NOACCESS);
        // Both pointers stay null on failure, which the test using them asserts against.
        if (!m_region)
            return;
        const std::uintptr_t aligned = (reinterpret_cast<std::uintptr_t>(m_region) + kApart - 1) & ~(kApart - 1);
        first = Place(aligned);
        second = Place(aligned + kApart);
    }
    ~AppendersFarApart()
    {
        // The objects were built with placement new, so their destructors are called by hand, and
        // before the region under them is released. A null pointer marks a page that could not be
        // committed.
        for (RecordingAppender* appender : {first, second})
            if (appender)
                appender->~RecordingAppender();
        // MEM_RELEASE needs the base address of the reservation and a size of 0; it frees the
        // committed pages too.
        if (m_region)
            VirtualFree(m_region, 0, MEM_RELEASE);
    }
    // A copy would run the destructors and release the region a second time.
    AppendersFarApart(const AppendersFarApart&) = delete;
    AppendersFarApart& operator=(const AppendersFarApart&) = delete;

    RecordingAppender* first = nullptr;
    RecordingAppender* second = nullptr;

private:
#ifdef _WIN64
    static constexpr std::uintptr_t kApart = std::uintptr_t(1) << 32;
#else
    static constexpr std::uintptr_t kApart = 0x10000;
#endif
    // Commits just the page or pages the object needs and constructs it there. It is marked as not
    // owned, so that the logger leaves its destruction to this class.
    static RecordingAppender* Place(std::uintptr_t address)
    {
        void* page = VirtualAlloc(reinterpret_cast<void*>(address), sizeof(RecordingAppender), MEM_COMMIT,
                                  PAGE_READWRITE);
        return page ? new (page) RecordingAppender(false) : nullptr;
    }
    // The address as reserved, not the rounded one: VirtualFree accepts no other.
    void* m_region = nullptr;
};

} // namespace

// One row of the level table: a message at level message is sent to a logger opened with
// threshold.
struct LevelCase {
    LogLevel threshold;
    LogLevel message;
    const wchar_t* line; // nullptr: dropped
};

class LoggerLevels : public ::testing::TestWithParam<LevelCase> {};

TEST_P(LoggerLevels, LineIsLevelNameAndTextBehindTheTime)
{
    const LevelCase& c = GetParam();
    Logger logger;
    RecordingAppender appender(false);
    ASSERT_TRUE(logger.open(false, c.threshold, L""));
    logger.addAppender(&appender);
    const int result = logger.log(c.message, L"text %d", 7);
    if (c.line) {
        // The result counts the formatted text without the level prefix: "text 7" has 6
        // characters.
        EXPECT_EQ(result, 6);
        EXPECT_EQ(appender.lines, std::vector<std::wstring>{c.line});
    } else {
        EXPECT_EQ(result, 0);
        EXPECT_TRUE(appender.lines.empty());
    }
    logger.close();
}

// A message passes when it is at least as severe as the threshold: with LOG_WARNING, ERROR gets
// through and INFO does not. LOG_OFF stops even FATAL.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoggerLevels,
    ::testing::Values(LevelCase{Tavrin::LOG_WARNING, Tavrin::LOG_FATAL, L" - FATAL - text 7"},
                      LevelCase{Tavrin::LOG_WARNING, Tavrin::LOG_ERROR, L" - ERROR - text 7"},
                      LevelCase{Tavrin::LOG_WARNING, Tavrin::LOG_WARNING, L" - WARNING - text 7"},
                      LevelCase{Tavrin::LOG_WARNING, Tavrin::LOG_INFO, nullptr},
                      LevelCase{Tavrin::LOG_WARNING, Tavrin::LOG_DEBUG, nullptr},
                      LevelCase{Tavrin::LOG_WARNING, Tavrin::LOG_TRACE, nullptr},
                      LevelCase{Tavrin::LOG_TRACE, Tavrin::LOG_INFO, L" - INFO - text 7"},
                      LevelCase{Tavrin::LOG_TRACE, Tavrin::LOG_DEBUG, L" - DEBUG - text 7"},
                      LevelCase{Tavrin::LOG_TRACE, Tavrin::LOG_TRACE, L" - TRACE - text 7"},
                      LevelCase{Tavrin::LOG_OFF, Tavrin::LOG_FATAL, nullptr},
                      // levels without a name are dropped, whatever the threshold
                      LevelCase{Tavrin::LOG_TRACE, Tavrin::LOG_OFF, nullptr},
                      LevelCase{Tavrin::LOG_TRACE, static_cast<LogLevel>(-3), nullptr},
                      LevelCase{static_cast<LogLevel>(9), static_cast<LogLevel>(7), nullptr}));

TEST(LoggerTest, TimeTextComesFirst)
{
    Logger logger;
    RecordingAppender appender(false);
    logger.open(false, Tavrin::LOG_WARNING, L"%H");
    logger.addAppender(&appender);
    logger.log(Tavrin::LOG_WARNING, L"disk low");
    ASSERT_EQ(appender.lines.size(), 1u);
    const std::wstring& line = appender.lines[0];
    // The two digits of %H plus 21 characters of fixed text make 23. It is an ASSERT because the
    // lines below index into the string and convert its first two characters.
    ASSERT_EQ(line.size(), 2 + std::wstring(L" - WARNING - disk low").size());
    EXPECT_TRUE(iswdigit(line[0]) && iswdigit(line[1]));
    EXPECT_LT(std::stoi(line.substr(0, 2)), 24);
    EXPECT_EQ(line.substr(2), L" - WARNING - disk low");

    Logger full;
    RecordingAppender fullAppender(false);
    full.open(false, Tavrin::LOG_INFO, L"%Y-%m-%d %H:%M:%S");
    full.addAppender(&fullAppender);
    full.log(Tavrin::LOG_INFO, L"x");
    ASSERT_EQ(fullAppender.lines.size(), 1u);
    // The date takes 10 characters, the space 1 and the time 8, so the level prefix begins at
    // position 19. Position 4 is the dash after the four-digit year.
    EXPECT_EQ(fullAppender.lines[0].substr(19), L" - INFO - x");
    EXPECT_EQ(fullAppender.lines[0][4], L'-');
}

TEST(LoggerTest, LogReturnsTheFormattedLength)
{
    Logger logger;
    RecordingAppender appender(false);
    logger.open(false, Tavrin::LOG_TRACE, L"");
    logger.addAppender(&appender);
    EXPECT_EQ(logger.log(Tavrin::LOG_INFO, L"%d", 42), 2);
    // Lengths are in wide characters, not bytes: 3 + 5 for " and " + 4 = 12. In this wide format
    // both %s and %ls take a wide string.
    EXPECT_EQ(logger.log(Tavrin::LOG_INFO, L"%s and %ls", L"宽字符", L"wide"), 12);
    // %05.1f pads 3.1 with zeros to five places, giving "003.1|z|%", which is 9 characters.
    EXPECT_EQ(logger.log(Tavrin::LOG_INFO, L"%05.1f|%c|%%", 3.14159, L'z'), 9);
    // An empty and a null format both return 0. Between them they leave one line, holding the
    // prefix alone, so a result of 0 does not prove that a message was dropped.
    EXPECT_EQ(logger.log(Tavrin::LOG_INFO, L""), 0);
    EXPECT_EQ(logger.log(Tavrin::LOG_INFO, nullptr), 0);
    // Long enough to show that text of this size arrives whole instead of being cut at a small
    // buffer.
    const std::wstring longText(5000, L'L');
    EXPECT_EQ(logger.log(Tavrin::LOG_INFO, L"%s", longText.c_str()), 5000);
    EXPECT_EQ(appender.lines,
              (std::vector<std::wstring>{L" - INFO - 42", L" - INFO - 宽字符 and wide",
                                         L" - INFO - 003.1|z|%", L" - INFO - ",
                                         L" - INFO - " + longText}));
}

TEST(LoggerTest, OpenTwiceKeepsTheFirstSettings)
{
    Logger logger;
    EXPECT_FALSE(logger.isOpen());
    EXPECT_TRUE(logger.open(false, Tavrin::LOG_ERROR, L""));
    EXPECT_TRUE(logger.isOpen());
    // The refused call must change nothing: the level stays LOG_ERROR, and the line checked below
    // carries no hour from %H.
    EXPECT_FALSE(logger.open(true, Tavrin::LOG_TRACE, L"%H"));
    EXPECT_EQ(logger.getLogLevel(), Tavrin::LOG_ERROR);
    RecordingAppender appender(false);
    logger.addAppender(&appender);
    logger.log(Tavrin::LOG_ERROR, L"e");
    EXPECT_EQ(appender.lines, std::vector<std::wstring>{L" - ERROR - e"});
    EXPECT_TRUE(logger.close());
    // close reports whether there was something to close, so the second call in a row returns
    // false.
    EXPECT_FALSE(logger.close());
    EXPECT_FALSE(logger.isOpen());
    EXPECT_TRUE(logger.open(true, Tavrin::LOG_INFO, L"")) << "a closed logger opens again";
}

TEST(LoggerTest, NeverOpenedLoggerDropsEverything)
{
    Logger logger;
    RecordingAppender appender(false);
    // Appenders may be added before open; the level reads LOG_OFF until then.
    logger.addAppender(&appender);
    EXPECT_EQ(logger.getLogLevel(), Tavrin::LOG_OFF);
    EXPECT_EQ(logger.log(Tavrin::LOG_FATAL, L"x"), 0);
    // Streaming into an unopened logger has to be harmless, endMessage included.
    logger << Tavrin::LOG_FATAL << L"y";
    logger.endMessage();
    EXPECT_TRUE(appender.lines.empty());
}

TEST(LoggerTest, SetLogLevelReturnsThePreviousLevel)
{
    Logger logger;
    logger.open(true, Tavrin::LOG_ERROR, L"");
    // Each call returns the level set by the one before: first ERROR from open, then DEBUG.
    EXPECT_EQ(logger.setLogLevel(Tavrin::LOG_DEBUG), Tavrin::LOG_ERROR);
    EXPECT_EQ(logger.setLogLevel(Tavrin::LOG_FATAL), Tavrin::LOG_DEBUG);
    EXPECT_EQ(logger.getLogLevel(), Tavrin::LOG_FATAL);
}

TEST(LoggerTest, StreamedMessages)
{
    Logger logger;
    RecordingAppender appender(false);
    logger.open(true, Tavrin::LOG_ERROR, L"");
    logger.addAppender(&appender);

    // The level goes in first, the pieces follow, and endMessage finishes the line. Numbers and
    // strings are joined without separators.
    logger << Tavrin::LOG_ERROR << L"code " << 5 << L", file " << std::wstring(L"录音.mp3");
    EXPECT_EQ(logger.endMessage(), 0);
    // The text of a dropped message must not linger: the next line has to be "fresh" alone,
    // without "dropped" in front.
    logger << Tavrin::LOG_INFO << L"dropped";
    logger.endMessage();
    logger << Tavrin::LOG_FATAL << L"fresh";
    logger.endMessage();
    EXPECT_EQ(appender.lines,
              (std::vector<std::wstring>{L" - ERROR - code 5, file 录音.mp3", L" - FATAL - fresh"}));
}

TEST(LoggerTest, AppendersGetLinesInOrderOfAddition)
{
    Logger logger;
    std::vector<int> order;
    // Replaces write so that each appender notes its id in one shared vector, which then shows the
    // order of the calls.
    struct Ordered : RecordingAppender {
        Ordered(std::vector<int>& order, int id) : RecordingAppender(false), order(order), id(id) {}
        int write(const std::wstring&) override
        {
            order.push_back(id);
            return 0;
        }
        std::vector<int>& order;
        int id;
    };
    Ordered first(order, 1), second(order, 2), third(order, 3);
    logger.open(false, Tavrin::LOG_INFO, L"");
    // Added as 2, 1, 3, which matches neither the ids nor the order of declaration, so a sorted
    // list would fail the test.
    logger.addAppender(&second);
    logger.addAppender(&first);
    logger.addAppender(&third);
    logger.log(Tavrin::LOG_INFO, L"x");
    EXPECT_EQ(order, (std::vector<int>{2, 1, 3}));
}

TEST(LoggerTest, AddAndRemoveAppenders)
{
    Logger logger;
    // Both appenders share this counter, so it is 0 after the first removal and 1 after the
    // second.
    int destroyed = 0;
    RecordingAppender kept(false, &destroyed);
    auto* owned = new RecordingAppender(true, &destroyed);
    // The logger is never opened here: adding and removing do not depend on it.
    const int keptHandle = logger.addAppender(&kept);
    const int ownedHandle = logger.addAppender(owned);
    EXPECT_NE(keptHandle, 0);
    EXPECT_NE(ownedHandle, 0);
    EXPECT_NE(keptHandle, ownedHandle);

    EXPECT_TRUE(logger.removeAppender(keptHandle));
    EXPECT_FALSE(logger.removeAppender(keptHandle));
    EXPECT_EQ(destroyed, 0) << "an appender that is not owned is only dropped";
    EXPECT_EQ(kept.closed, 0);

    // This destroys the object, so the pointer owned must not be used from here on.
    EXPECT_TRUE(logger.removeAppender(ownedHandle));
    EXPECT_EQ(destroyed, 1) << "an owned appender is closed and destroyed";
    EXPECT_FALSE(logger.removeAppender(ownedHandle));
    // 0 is what a failed add returns, so it must never match an entry.
    EXPECT_FALSE(logger.removeAppender(0));
}

// Where the appenders lie in memory does not matter: pointers that agree in their low 32
// bits (here all 0, the failure value) still get distinct handles.
TEST(LoggerTest, HandlesAreUniqueForTheLoggersLifeAndNeverZero)
{
    AppendersFarApart appenders;
    ASSERT_NE(appenders.first, nullptr);
    ASSERT_NE(appenders.second, nullptr);
#ifdef _WIN64
    // Confirms the premise of the test: a handle cut from the low half of either address would be
    // 0 for both.
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(appenders.first) & 0xFFFFFFFFu, 0u);
#endif

    Logger logger;
    logger.open(false, Tavrin::LOG_INFO, L"");
    const int first = logger.addAppender(appenders.first);
    const int second = logger.addAppender(appenders.second);
    EXPECT_NE(first, 0);
    EXPECT_NE(second, 0);
    EXPECT_NE(first, second);

    // Removes the later entry, then logs, to show that the handle picked the right one of the two.
    EXPECT_TRUE(logger.removeAppender(second));
    logger.log(Tavrin::LOG_INFO, L"x");
    EXPECT_EQ(appenders.first->lines, std::vector<std::wstring>{L" - INFO - x"})
        << "removing the second appender left the first in the list";
    EXPECT_TRUE(appenders.second->lines.empty());

    // The same appender added again, or twice, gets a new handle each time; a removed handle
    // never comes back.
    const int again = logger.addAppender(appenders.second);
    // The second appender is now in the list twice, under two handles.
    const int twice = logger.addAppender(appenders.second);
    for (int handle : {again, twice}) {
        EXPECT_NE(handle, 0);
        EXPECT_NE(handle, first);
        EXPECT_NE(handle, second);
    }
    EXPECT_NE(again, twice);
    // The old handle must stay dead although the same appender is back in the list.
    EXPECT_FALSE(logger.removeAppender(second));
    // One of the two entries is left, so "y" must arrive exactly once. "x" is absent because this
    // appender was out of the list when it was logged.
    EXPECT_TRUE(logger.removeAppender(again));
    logger.log(Tavrin::LOG_INFO, L"y");
    EXPECT_EQ(appenders.second->lines, std::vector<std::wstring>{L" - INFO - y"})
        << "each handle removes its own entry";
    EXPECT_TRUE(logger.removeAppender(twice));
    EXPECT_TRUE(logger.removeAppender(first));
}

TEST(LoggerTest, CloseDestroysOwnedAppendersOnly)
{
    Logger logger;
    int destroyed = 0;
    RecordingAppender kept(false, &destroyed);
    logger.open(true, Tavrin::LOG_INFO, L"");
    logger.addAppender(new RecordingAppender(true, &destroyed));
    logger.addAppender(&kept);
    logger.addAppender(new RecordingAppender(true, &destroyed));
    EXPECT_TRUE(logger.close());
    // Two of the three appenders are owned; kept would raise the count only at the end of the
    // test.
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(kept.closed, 0);
    logger.log(Tavrin::LOG_INFO, L"after close");
    EXPECT_TRUE(kept.lines.empty()) << "the list is empty after close";
}

TEST(LoggerTest, DestructorDestroysOwnedAppenders)
{
    // Lives outside the inner block, because the loggers' destructors raise it at the closing
    // brace. One logger is opened and one is not, and both must clean up.
    int destroyed = 0;
    {
        Logger opened;
        opened.open(false, Tavrin::LOG_INFO, L"");
        opened.addAppender(new RecordingAppender(true, &destroyed));
        Logger neverOpened;
        neverOpened.addAppender(new RecordingAppender(true, &destroyed));
    }
    EXPECT_EQ(destroyed, 2);
}

TEST(LoggerTest, AddFunctionsMakeWorkingAppenders)
{
    // The folder, the capture and the stream are declared before the logger, so they are destroyed
    // after it and its appenders.
    TempFolder folder;
    DebugOutputCapture capture;
    std::wostringstream console;
    Logger logger;
    logger.open(true, Tavrin::LOG_INFO, L"");
    EXPECT_NE(logger.addConsoleAppender(console), 0);
    EXPECT_NE(logger.addDebugAppender(), 0);
    const std::wstring path = folder / L"app.log";
    EXPECT_NE(logger.addFileAppender(path, Tavrin::OPEN_TRUNCATE, 1000, true), 0);
    // The subfolder does not exist, so the file cannot be created: the add returns 0, and the
    // later messages go to the three working appenders.
    EXPECT_EQ(logger.addFileAppender(folder / L"missing\\app.log", Tavrin::OPEN_APPEND, 1000,
                                     true),
              0);

    // The messages bring their own newline, as the logger adds none. Console and debug output keep
    // it as \n, while the file gets \r\n.
    logger.log(Tavrin::LOG_INFO, L"one\n");
    logger << Tavrin::LOG_ERROR << L"two\n";
    logger.endMessage();
    logger.close();

    EXPECT_EQ(console.str(), L" - INFO - one\n - ERROR - two\n");
    EXPECT_EQ(capture.Texts(), (std::vector<std::wstring>{L" - INFO - one\n", L" - ERROR - two\n"}));
    EXPECT_EQ(TempFolder::Contents(path), " - INFO - one\r\n - ERROR - two\r\n");
    EXPECT_TRUE(DeleteFileW(path.c_str())) << "close destroyed the file appender and its file is closed";
}

TEST(LoggerTest, RemovingAFileAppenderClosesItsFile)
{
    TempFolder folder;
    const std::wstring path = folder / L"app.log";
    Logger logger;
    logger.open(false, Tavrin::LOG_INFO, L"");
    const int handle = logger.addFileAppender(path, Tavrin::OPEN_TRUNCATE, 1000, false);
    logger.log(Tavrin::LOG_INFO, L"x");
    // Removal alone has to close the file, since the logger itself stays open while the file is
    // deleted.
    EXPECT_TRUE(logger.removeAppender(handle));
    EXPECT_TRUE(DeleteFileW(path.c_str())) << "the file is closed";
}

// Messages from several threads, printf-style and streamed, arrive whole and one at a time.
TEST(LoggerTest, ThreadSafeLoggerSerialisesMessages)
{
    Logger logger;
    RecordingAppender appender(false);
    // The first argument true is what lets the threads share this logger; the appender relies on
    // it for its unlocked vector.
    logger.open(true, Tavrin::LOG_INFO, L"");
    logger.addAppender(&appender);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop goes on changing it while the thread runs.
        threads.emplace_back([&logger, t] {
            for (int i = 0; i < 300; ++i) {
                if (i % 2) {
                    logger.log(Tavrin::LOG_INFO, L"t%d m%d", t, i);
                } else {
                    // One message takes several calls here, so other threads must be kept out from
                    // the level up to endMessage.
                    logger << Tavrin::LOG_INFO << L"t" << t << L" m" << i;
                    logger.endMessage();
                }
                // Runs at i = 0, 50, ... 250, each time just after a streamed message. It sets the
                // level already in force, so it adds contention without dropping a line.
                if (i % 50 == 0)
                    logger.setLogLevel(Tavrin::LOG_INFO);
            }
        });
    }
    // All threads must be finished before the lines are read, and before an ASSERT can leave the
    // test.
    for (std::thread& thread : threads)
        thread.join();
    logger.close();

    // 4 threads with 300 messages each.
    ASSERT_EQ(appender.lines.size(), 1200u);
    // The message number expected next from each thread; threads may interleave, but each one must
    // count up from 0 without a gap.
    std::vector<int> next(4, 0);
    for (const std::wstring& line : appender.lines) {
        int t = -1, i = -1;
        ASSERT_EQ(swscanf(line.c_str(), L" - INFO - t%d m%d", &t, &i), 2) << line.size();
        // Guards the index into next.
        ASSERT_TRUE(t >= 0 && t < 4);
        EXPECT_EQ(i, next[t]++) << "each thread's messages in its own order";
        // swscanf ignores whatever follows the second number, so the whole line is compared to
        // catch text mixed in from another message.
        EXPECT_EQ(line, L" - INFO - t" + std::to_wstring(t) + L" m" + std::to_wstring(i));
    }
}

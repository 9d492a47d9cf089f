/*
 * Pins down how one lock class behaves over critical sections, events, mutexes and no object at
 * all: what Lock returns, whether its timeout counts, and what Unlock, assignment and destruction
 * do to the object underneath. The tests probe that object directly, from a second thread or with
 * a zero wait, because the lock's own flag also reads true after a wait that timed out. The
 * objects belong to small owner types, and the locks are built over pointers to them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "NsLock.h"

using nsHelper::CNsLock;
using nsHelper::NSLOCKTYPE;

namespace {

// True when another thread can enter the section right now.
bool SectionIsFree(CRITICAL_SECTION* section)
{
    bool entered = false;
    // A critical section can be entered again by the thread that owns it, so a probe on the
    // calling thread would succeed even when the section is held. The probe leaves at once, and
    // the join makes its result ready to read.
    std::thread([&] {
        entered = TryEnterCriticalSection(section) != FALSE;
        if (entered)
            LeaveCriticalSection(section);
    }).join();
    return entered;
}

class CriticalSection {
public:
    CriticalSection() { InitializeCriticalSection(&m_section); }
    ~CriticalSection() { DeleteCriticalSection(&m_section); }
    CRITICAL_SECTION* get() { return &m_section; }

private:
    CRITICAL_SECTION m_section;
};

// The locks take the address of value, not the handle itself, so the owner has to stay in place
// while a lock uses it.
struct Handle {
    explicit Handle(HANDLE h) : value(h) {}
    ~Handle() { if (value) CloseHandle(value); }
    HANDLE value;
};

} // namespace

class CriticalSectionKinds : public ::testing::TestWithParam<int> {};

TEST_P(CriticalSectionKinds, EnterAndLeaveTheSection)
{
    CriticalSection section;
    CNsLock lock(section.get(), static_cast<NSLOCKTYPE>(GetParam()));
    EXPECT_FALSE(lock.IsLocked());
    EXPECT_EQ(lock.Lock(-1), 0UL);
    EXPECT_TRUE(lock.IsLocked());
    EXPECT_FALSE(SectionIsFree(section.get()));
    // Each check of Unlock in these tests expects false, after good and failed locks alike, so the
    // result can't be read as a sign of failure.
    EXPECT_FALSE(lock.Unlock());
    EXPECT_FALSE(lock.IsLocked());
    EXPECT_TRUE(SectionIsFree(section.get()));
}

// 0 and every value outside 1 to 3 mean a critical section.
INSTANTIATE_TEST_SUITE_P(Kinds, CriticalSectionKinds, ::testing::Values(0, 7, -1, 4));

TEST(NsLock, NoneKindTouchesNothing)
{
    CriticalSection section;
    CNsLock overSection(section.get(), nsHelper::NSLOCK_NONE);
    EXPECT_EQ(overSection.Lock(-1), 0UL);
    EXPECT_TRUE(overSection.IsLocked());
    EXPECT_TRUE(SectionIsFree(section.get()));
    EXPECT_FALSE(overSection.Unlock());

    Handle event(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    CNsLock overHandle(&event.value, nsHelper::NSLOCK_NONE);
    // The event is not signalled, so a real wait of 0 would time out; a result of 0 shows that no
    // wait took place. The last wait of the test shows that Unlock did not set the event either.
    EXPECT_EQ(overHandle.Lock(0), 0UL);
    EXPECT_FALSE(overHandle.Unlock());
    EXPECT_EQ(WaitForSingleObject(event.value, 0), static_cast<DWORD>(WAIT_TIMEOUT));
}

TEST(NsLock, EventWaitsWithTheTimeoutAndSetsOnUnlock)
{
    // The event resets itself and starts unsignalled, so the first Lock times out. Unlock sets the
    // event although this lock never got it, the next Lock uses up that signal, and the one after
    // finds nothing again.
    Handle event(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    CNsLock lock(&event.value, nsHelper::NSLOCK_EVENT);
    EXPECT_EQ(lock.Lock(0), static_cast<unsigned long>(WAIT_TIMEOUT));
    EXPECT_TRUE(lock.IsLocked()) << "the flag records the call, not the outcome";
    EXPECT_FALSE(lock.Unlock());
    EXPECT_EQ(lock.Lock(0), static_cast<unsigned long>(WAIT_OBJECT_0));
    EXPECT_EQ(lock.Lock(0), static_cast<unsigned long>(WAIT_TIMEOUT)) << "a second Lock waits again";
}

TEST(NsLock, EventReadsTheHandleVariableAtEveryCall)
{
    // The lock is built over a null variable, and waiting on a null handle fails. Once the
    // variable holds a real event the same lock succeeds, so the handle is not fixed at
    // construction.
    HANDLE variable = nullptr;
    CNsLock lock(&variable, nsHelper::NSLOCK_EVENT);
    EXPECT_EQ(lock.Lock(0), static_cast<unsigned long>(WAIT_FAILED));
    EXPECT_TRUE(lock.IsLocked());

    Handle event(CreateEventW(nullptr, FALSE, TRUE, nullptr));
    variable = event.value;
    EXPECT_EQ(lock.Lock(0), static_cast<unsigned long>(WAIT_OBJECT_0));
    // The event was declared after the lock and is closed first; clearing the variable keeps a
    // closed handle out of the lock's reach.
    variable = nullptr;
}

// The recorder's pump token: the pump holds an auto-reset event for its whole life; Stop
// waits for it through a second lock and gives it back for the next pump.
TEST(NsLock, EventTokenHandedBetweenThreads)
{
    // A signalled event means the token is free, so the first Lock takes it without waiting.
    Handle token(CreateEventW(nullptr, FALSE, TRUE, nullptr));
    std::atomic<bool> stop{false};
    std::atomic<bool> pumpEnded{false};
    std::atomic<bool> pumpStarted{false};

    std::thread pump([&] {
        CNsLock held(&token.value, nsHelper::NSLOCK_EVENT);
        held.Lock(-1);
        // Set only after the token is taken; otherwise the zero wait below could win it before the
        // pump does.
        pumpStarted = true;
        while (!stop)
            Sleep(1);
        // Set before Unlock, so a waiter that gets the token must find it true. The other order
        // would make the check of pumpEnded a race.
        pumpEnded = true;
        held.Unlock();
    });
    while (!pumpStarted)
        Sleep(1);

    CNsLock waiter(&token.value, nsHelper::NSLOCK_EVENT);
    EXPECT_EQ(waiter.Lock(0), static_cast<unsigned long>(WAIT_TIMEOUT));
    stop = true;
    EXPECT_EQ(waiter.Lock(-1), static_cast<unsigned long>(WAIT_OBJECT_0));
    EXPECT_TRUE(pumpEnded);
    waiter.Unlock();
    pump.join();
    EXPECT_EQ(WaitForSingleObject(token.value, 0), static_cast<DWORD>(WAIT_OBJECT_0))
        << "the token is left signalled for the next pump";
}

TEST(NsLock, MutexIgnoresTheTimeout)
{
    Handle mutex(CreateMutexW(nullptr, FALSE, nullptr));
    std::atomic<bool> owned{false};
    std::atomic<bool> release{false};
    std::thread owner([&] {
        WaitForSingleObject(mutex.value, INFINITE);
        owned = true;
        while (!release)
            Sleep(1);
        ReleaseMutex(mutex.value);
    });
    while (!owned)
        Sleep(1);

    std::atomic<bool> acquired{false};
    std::thread contender([&] {
        CNsLock lock(&mutex.value, nsHelper::NSLOCK_MUTEX);
        EXPECT_EQ(lock.Lock(0), static_cast<unsigned long>(WAIT_OBJECT_0));
        acquired = true;
        EXPECT_FALSE(lock.Unlock());
    });
    // Gives a lock that honoured the 0 time to return and set acquired. The owner holds the mutex
    // all the while, so a slow contender can't make the check fail wrongly.
    Sleep(100);
    EXPECT_FALSE(acquired) << "time-out 0 must not make a mutex lock give up";
    release = true;
    contender.join();
    owner.join();
    EXPECT_TRUE(acquired);
}

TEST(NsLock, DestructorGivesNothingBack)
{
    CriticalSection section;
    { CNsLock lock(section.get(), nsHelper::NSLOCK_CRITICAL_SECTION); lock.Lock(-1); }
    // The section is still held by this thread after the lock is gone, so it has to be left by
    // hand before its owner deletes it.
    EXPECT_FALSE(SectionIsFree(section.get()));
    LeaveCriticalSection(section.get());

    Handle event(CreateEventW(nullptr, FALSE, TRUE, nullptr));
    { CNsLock lock(&event.value, nsHelper::NSLOCK_EVENT); lock.Lock(-1); }
    // The event started signalled and Lock used that up; a destructor that unlocked would have set
    // it again.
    EXPECT_EQ(WaitForSingleObject(event.value, 0), static_cast<DWORD>(WAIT_TIMEOUT));

    Handle mutex(CreateMutexW(nullptr, FALSE, nullptr));
    { CNsLock lock(&mutex.value, nsHelper::NSLOCK_MUTEX); lock.Lock(-1); }
    DWORD otherThread = 0;
    // A mutex can be taken again by its owner, so only another thread sees that it is still held.
    std::thread([&] { otherThread = WaitForSingleObject(mutex.value, 0); }).join();
    EXPECT_EQ(otherThread, static_cast<DWORD>(WAIT_TIMEOUT));
    ReleaseMutex(mutex.value);
}

TEST(NsLock, AssignmentCopiesTheHeldFlag)
{
    Handle event(CreateEventW(nullptr, FALSE, TRUE, nullptr));
    CNsLock held(&event.value, nsHelper::NSLOCK_EVENT);
    held.Lock(-1);
    CriticalSection section;
    // The target starts over a section, so the assignment has to replace object and kind as well
    // as the flag. Unlock on the copy then sets the event that held had consumed, which the zero
    // wait confirms.
    CNsLock copy(section.get(), nsHelper::NSLOCK_CRITICAL_SECTION);
    copy = held;
    EXPECT_TRUE(copy.IsLocked());
    copy.Unlock();
    EXPECT_EQ(WaitForSingleObject(event.value, 0), static_cast<DWORD>(WAIT_OBJECT_0))
        << "the copy works on the same event";
}

TEST(NsLock, UseAgainstItsConstructionFailsSafely)
{
    CriticalSection section;
    // The object given at construction and the kind must agree. On a mismatch Lock returns
    // WAIT_FAILED at once, even with -1, and Unlock can still be called.
    CNsLock eventOverSection(section.get(), nsHelper::NSLOCK_EVENT);
    EXPECT_EQ(eventOverSection.Lock(0), static_cast<unsigned long>(WAIT_FAILED));
    EXPECT_FALSE(eventOverSection.Unlock());

    HANDLE variable = nullptr;
    CNsLock sectionOverHandle(&variable, nsHelper::NSLOCK_CRITICAL_SECTION);
    EXPECT_EQ(sectionOverHandle.Lock(-1), static_cast<unsigned long>(WAIT_FAILED));
    EXPECT_FALSE(sectionOverHandle.Unlock());
}

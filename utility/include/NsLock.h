#pragma once
// One object that takes and gives back a caller-owned critical section, event or mutex.
// The lock never owns what it works on, and its destructor gives nothing back.

#include <windows.h>

#include "HobwickApi.h"

namespace nsHelper {

enum NSLOCKTYPE : int {
    NSLOCK_CRITICAL_SECTION = 0, // also any value outside 1 to 3
    NSLOCK_EVENT = 1,            // Lock waits with the caller's time-out, Unlock sets
    NSLOCK_NONE = 2,
    NSLOCK_MUTEX = 3,            // Lock waits without time-out, Unlock releases
};

class HOBWICK_API CNsLock {
public:
    CNsLock(CRITICAL_SECTION* section, NSLOCKTYPE kind);
    // handleVariable is the address of the variable, read at every call, so it may receive
    // its handle after the lock is built.
    CNsLock(HANDLE* handleVariable, NSLOCKTYPE kind);
    ~CNsLock();

    // Time-out in milliseconds, -1 for none. Returns the wait result for events and
    // mutexes, else 0. Marks the lock held even when the wait timed out or failed.
    unsigned long Lock(int timeout);
    // Always returns false.
    bool Unlock();
    bool IsLocked();
    CNsLock& operator=(const CNsLock& other);

private:
    bool UsesHandle() const;

    bool m_locked;
    CRITICAL_SECTION* m_section;
    HANDLE* m_handleVariable;
    NSLOCKTYPE m_kind;
};

} // namespace nsHelper

#pragma once
// Holds a critical section through CNsLock for one scope. CNsLock's own destructor gives
// nothing back, so without this every early return would need its own Unlock.

#include "NsLock.h"

namespace nsHelper {

class CScopedNsLock {
public:
    explicit CScopedNsLock(CRITICAL_SECTION* section)
        : m_lock(section, NSLOCK_CRITICAL_SECTION)
    {
        m_lock.Lock(-1);
    }
    ~CScopedNsLock() { m_lock.Unlock(); }

    CScopedNsLock(const CScopedNsLock&) = delete;
    CScopedNsLock& operator=(const CScopedNsLock&) = delete;

private:
    CNsLock m_lock;
};

} // namespace nsHelper

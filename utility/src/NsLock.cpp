#include "NsLock.h"

namespace nsHelper {

// A lock built over one kind of object never reads the pointer meant for the other: a
// lock used against its construction (a critical section with an event kind, say) finds
// that pointer null and fails the call instead of touching stray memory.
CNsLock::CNsLock(CRITICAL_SECTION* section, NSLOCKTYPE kind)
    : m_locked(false), m_section(section), m_handleVariable(nullptr), m_kind(kind)
{
}

CNsLock::CNsLock(HANDLE* handleVariable, NSLOCKTYPE kind)
    : m_locked(false), m_section(nullptr), m_handleVariable(handleVariable), m_kind(kind)
{
}

CNsLock::~CNsLock() = default;

bool CNsLock::UsesHandle() const
{
    return m_kind == NSLOCK_EVENT || m_kind == NSLOCK_MUTEX;
}

unsigned long CNsLock::Lock(int timeout)
{
    unsigned long result = 0;
    if (UsesHandle()) {
        const DWORD wait = m_kind == NSLOCK_EVENT ? static_cast<DWORD>(timeout) : INFINITE;
        result = m_handleVariable ? WaitForSingleObject(*m_handleVariable, wait) : WAIT_FAILED;
    } else if (m_kind != NSLOCK_NONE) {
        if (m_section)
            EnterCriticalSection(m_section);
        else
            result = WAIT_FAILED;
    }
    m_locked = true;
    return result;
}

bool CNsLock::Unlock()
{
    if (m_kind == NSLOCK_EVENT) {
        if (m_handleVariable)
            SetEvent(*m_handleVariable);
    } else if (m_kind == NSLOCK_MUTEX) {
        if (m_handleVariable)
            ReleaseMutex(*m_handleVariable);
    } else if (m_kind != NSLOCK_NONE && m_section) {
        LeaveCriticalSection(m_section);
    }
    m_locked = false;
    return false;
}

bool CNsLock::IsLocked()
{
    return m_locked;
}

CNsLock& CNsLock::operator=(const CNsLock& other)
{
    m_locked = other.m_locked;
    m_section = other.m_section;
    m_handleVariable = other.m_handleVariable;
    m_kind = other.m_kind;
    return *this;
}

} // namespace nsHelper

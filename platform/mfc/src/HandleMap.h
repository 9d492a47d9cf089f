#pragma once
// The map from a Windows handle to its C++ object, one per kind of handle (windows, device
// contexts, GDI objects, menus), shared by all threads.
//
// Permanent entries are objects that attached a handle themselves (Attach). Temporary
// entries are wrappers that FromHandle made for handles no object holds; they belong to the
// map. A temporary stays valid while its handle lives: dead handles' wrappers are reclaimed
// when the number of temporaries has doubled since the last sweep.
//
// Traits gives: static H& Handle(T&), static bool IsAlive(H), static T* MakeTemporary(H).

#include <map>
#include <memory>
#include <mutex>

template <class T, class H, class Traits>
class HandleMap {
public:
    T* LookupPermanent(H handle)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_permanent.find(handle);
        return found == m_permanent.end() ? nullptr : found->second;
    }

    T* FromHandle(H handle)
    {
        if (handle == nullptr)
            return nullptr;
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto permanent = m_permanent.find(handle);
        if (permanent != m_permanent.end())
            return permanent->second;
        const auto temporary = m_temporary.find(handle);
        if (temporary != m_temporary.end())
            return temporary->second.get();
        if (m_temporary.size() >= m_sweepAt)
            SweepDeadTemporaries();
        T* made = Traits::MakeTemporary(handle);
        m_temporary.emplace(handle, Owned(made));
        return made;
    }

    // False when another object holds the handle already.
    bool SetPermanent(H handle, T* object)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_permanent.emplace(handle, object).second || m_permanent[handle] == object;
    }

    // For handles that several objects may share (a stock font attached by many CFonts):
    // the object attached last is the one FromHandle gives.
    void SetPermanentShared(H handle, T* object)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_permanent[handle] = object;
    }

    void RemovePermanent(H handle, T* object)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_permanent.find(handle);
        if (found != m_permanent.end() && found->second == object)
            m_permanent.erase(found);
    }

private:
    // A temporary is deleted without its handle, so its destructor frees nothing.
    struct Release {
        void operator()(T* object) const
        {
            Traits::Handle(*object) = nullptr;
            delete object;
        }
    };
    typedef std::unique_ptr<T, Release> Owned;

    void SweepDeadTemporaries()
    {
        for (auto it = m_temporary.begin(); it != m_temporary.end();)
            it = Traits::IsAlive(it->first) ? std::next(it) : m_temporary.erase(it);
        m_sweepAt = 2 * (m_temporary.size() + 32);
    }

    std::mutex m_mutex;
    std::map<H, T*> m_permanent;
    std::map<H, Owned> m_temporary;
    size_t m_sweepAt = 64;
};

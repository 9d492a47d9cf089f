/*
 * Hands out shared atomic cells in order of creation; the mutex guards the list, while states are
 * read and written atomically.
 */
#include "GraphStates.h"

GraphStates::Cell GraphStates::Add()
{
    Cell cell = std::make_shared<std::atomic<int>>(State_Stopped);
    std::lock_guard<std::mutex> hold(m_lock);
    m_cells.push_back(cell);
    return cell;
}

int GraphStates::Count() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return static_cast<int>(m_cells.size());
}

FILTER_STATE GraphStates::Of(int n) const
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (n < 0 || n >= static_cast<int>(m_cells.size()))
        return State_Stopped;
    return static_cast<FILTER_STATE>(m_cells[n]->load());
}

FILTER_STATE GraphStates::Last() const
{
    // An empty list gives Of(-1), hence stopped; Count has released the non-recursive mutex before
    // Of locks it.
    return Of(Count() - 1);
}

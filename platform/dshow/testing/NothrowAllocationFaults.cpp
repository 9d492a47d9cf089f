/*
 * Replaces the nothrow forms of operator new with one that can fail on demand, steered by global
 * atomics that the guard object sets and its destructor disarms.
 */
#include "NothrowAllocationFaults.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> g_armed{false};
std::atomic<std::size_t> g_size{0};
std::atomic<int> g_spared{0};
std::atomic<int> g_failed{0};

void* Allocate(std::size_t size) noexcept
{
    // Only armed requests of the chosen size use up g_spared: with 2 spared, two succeed and the
    // third fails.
    if (g_armed && size == g_size && g_spared-- <= 0) {
        ++g_failed;
        return nullptr;
    }
    // The standard operator delete gives the block back with free.
    return std::malloc(size != 0 ? size : 1);
}

} // namespace

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return Allocate(size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return Allocate(size);
}

NothrowAllocationFaults::NothrowAllocationFaults(std::size_t size, int spared)
{
    g_size = size;
    g_spared = spared;
    g_failed = 0;
    // Armed last, once the other values are in place.
    g_armed = true;
}

NothrowAllocationFaults::~NothrowAllocationFaults()
{
    g_armed = false;
}

int NothrowAllocationFaults::Failed() const
{
    return g_failed;
}

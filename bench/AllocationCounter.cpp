/*
 * Adds one to a shared atomic counter before passing each request on to the real allocator, so a
 * failed request counts too, and frees take nothing off.
 */
#include "AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
std::atomic<long> g_Allocations{0};
} // namespace

long AllocationCount()
{
    return g_Allocations.load();
}

extern "C"
{
    // The linker binds the __real_ names to the genuine functions; calling malloc here instead
    // would lead back into the wrapper.
    void* __real_malloc(size_t size);
    void* __real_calloc(size_t count, size_t size);
    void* __real_realloc(void* p, size_t size);
    void* __wrap_malloc(size_t size)
    {
        g_Allocations.fetch_add(1, std::memory_order_relaxed);
        return __real_malloc(size);
    }
    void* __wrap_calloc(size_t count, size_t size)
    {
        g_Allocations.fetch_add(1, std::memory_order_relaxed);
        return __real_calloc(count, size);
    }
    // Growing a block counts as one allocation, even if it stays in place.
    void* __wrap_realloc(void* p, size_t size)
    {
        g_Allocations.fetch_add(1, std::memory_order_relaxed);
        return __real_realloc(p, size);
    }
}

// new goes through the wrapped malloc, so it is counted too.
void* operator new(size_t size)
{
    // malloc(0) may return null, which would pass for a failure, so zero becomes one byte.
    void* p = std::malloc(size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    return p;
}
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    return std::malloc(size ? size : 1);
}
void* operator new[](size_t size)
{
    return operator new(size);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p, size_t) noexcept
{
    std::free(p);
}

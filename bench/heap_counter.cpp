/*
 * Counts live heap bytes and their peak for benchmarks. Every global new and delete form, and
 * libxml2's allocator once countXmlAllocations is called, goes through counting wrappers around
 * malloc and free. Each block is counted at malloc_usable_size, the size actually handed out, so
 * the amounts added at allocation and subtracted at release balance even when requests are rounded
 * up. The counters are relaxed atomics: each is consistent on its own but not ordered with other
 * memory. resetPeak starts a new measurement from the current level.
 */
#include "bench/heap_counter.h"

#include <libxml/xmlmemory.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <new>

namespace bench::heap {

namespace {

// Constant-initialised, so allocations made before main are counted too.
std::atomic<int64_t> g_current{0};
// The highest value g_current has reached since start or the last resetPeak.
std::atomic<int64_t> g_peak{0};

void added(void *p)
{
    if (!p)
        return;
    const auto n = static_cast<int64_t>(malloc_usable_size(p));
    const int64_t now = g_current.fetch_add(n, std::memory_order_relaxed) + n;
    int64_t high = g_peak.load(std::memory_order_relaxed);
    // Raises the peak only while `now` exceeds it. A failed exchange reloads `high`, so a larger
    // peak set by another thread ends the loop instead of being overwritten.
    while (now > high && !g_peak.compare_exchange_weak(high, now, std::memory_order_relaxed)) {
    }
}

void released(void *p)
{
    if (p)
        g_current.fetch_sub(static_cast<int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
}

void *countedMalloc(size_t size)
{
    void *p = std::malloc(size);
    added(p);
    return p;
}

void *countedAligned(size_t size, size_t alignment)
{
    // posix_memalign needs an alignment that is a multiple of sizeof(void*), so smaller ones are
    // raised: 4 becomes 8 where pointers are 8 bytes. A zero size is asked as 1.
    if (alignment < sizeof(void *))
        alignment = sizeof(void *);
    void *p = nullptr;
    if (posix_memalign(&p, alignment, size ? size : 1) != 0)
        return nullptr;
    added(p);
    return p;
}

void countedFree(void *p)
{
    released(p);
    std::free(p);
}

void *countedRealloc(void *p, size_t size)
{
    // The old block's size must be read before realloc may release it.
    const size_t old = p ? malloc_usable_size(p) : 0;
    void *q = std::realloc(p, size);
    if (!q)
        return nullptr; // the old block is still live and still counted
    // The old size is subtracted only on success, then the new block is added. A block regrown
    // from 24 to 40 usable bytes thus nets +16.
    g_current.fetch_sub(static_cast<int64_t>(old), std::memory_order_relaxed);
    added(q);
    return q;
}

char *countedStrdup(const char *s)
{
    const size_t n = std::strlen(s) + 1;
    auto *p = static_cast<char *>(countedMalloc(n));
    if (p)
        std::memcpy(p, s, n);
    return p;
}

void *newOrThrow(size_t size)
{
    // operator new must return a distinct pointer even for zero bytes, hence the minimum of 1.
    if (void *p = countedMalloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void *alignedNewOrThrow(size_t size, std::align_val_t al)
{
    if (void *p = countedAligned(size, static_cast<size_t>(al)))
        return p;
    throw std::bad_alloc();
}

} // namespace

void countXmlAllocations()
{
    // Call this before libxml2 allocates anything: a block from plain malloc freed here would
    // subtract bytes that were never added.
    xmlMemSetup(countedFree, countedMalloc, countedRealloc, countedStrdup);
}

int64_t current()
{
    return g_current.load(std::memory_order_relaxed);
}

int64_t peak()
{
    return g_peak.load(std::memory_order_relaxed);
}

void resetPeak()
{
    // The peak restarts at the current level, not zero, so a later peak() gives the highest point
    // reached after this call.
    g_peak.store(current(), std::memory_order_relaxed);
}

} // namespace bench::heap

// Replaced global allocation functions: every form the language defines.
using bench::heap::alignedNewOrThrow;
using bench::heap::newOrThrow;

void *operator new(size_t size)
{
    return newOrThrow(size);
}
void *operator new[](size_t size)
{
    return newOrThrow(size);
}
void *operator new(size_t size, const std::nothrow_t &) noexcept
{
    return bench::heap::countedMalloc(size ? size : 1);
}
void *operator new[](size_t size, const std::nothrow_t &) noexcept
{
    return bench::heap::countedMalloc(size ? size : 1);
}
void *operator new(size_t size, std::align_val_t al)
{
    return alignedNewOrThrow(size, al);
}
void *operator new[](size_t size, std::align_val_t al)
{
    return alignedNewOrThrow(size, al);
}
void *operator new(size_t size, std::align_val_t al, const std::nothrow_t &) noexcept
{
    return bench::heap::countedAligned(size, static_cast<size_t>(al));
}
void *operator new[](size_t size, std::align_val_t al, const std::nothrow_t &) noexcept
{
    return bench::heap::countedAligned(size, static_cast<size_t>(al));
}

// Every delete form goes to countedFree. Size and alignment arguments are ignored, since free and
// malloc_usable_size need neither.
void operator delete(void *p) noexcept
{
    bench::heap::countedFree(p);
}
void operator delete[](void *p) noexcept
{
    bench::heap::countedFree(p);
}
void operator delete(void *p, size_t) noexcept
{
    bench::heap::countedFree(p);
}
void operator delete[](void *p, size_t) noexcept
{
    bench::heap::countedFree(p);
}
void operator delete(void *p, const std::nothrow_t &) noexcept
{
    bench::heap::countedFree(p);
}
void operator delete[](void *p, const std::nothrow_t &) noexcept
{
    bench::heap::countedFree(p);
}
void operator delete(void *p, std::align_val_t) noexcept
{
    bench::heap::countedFree(p);
}
void operator delete[](void *p, std::align_val_t) noexcept
{
    bench::heap::countedFree(p);
}
void operator delete(void *p, size_t, std::align_val_t) noexcept
{
    bench::heap::countedFree(p);
}
void operator delete[](void *p, size_t, std::align_val_t) noexcept
{
    bench::heap::countedFree(p);
}
void operator delete(void *p, std::align_val_t, const std::nothrow_t &) noexcept
{
    bench::heap::countedFree(p);
}
void operator delete[](void *p, std::align_val_t, const std::nothrow_t &) noexcept
{
    bench::heap::countedFree(p);
}

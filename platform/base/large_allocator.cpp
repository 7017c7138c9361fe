#include "platform/base/large_allocator.hpp"

#include <cstdint>
#include <new>
#include <sys/mman.h>
#include <unistd.h>

namespace vask_base {

namespace {

constexpr std::size_t kHugePageBytes = std::size_t(2) << 20;

std::size_t round_up(std::size_t bytes, std::size_t unit) { return (bytes + unit - 1) / unit * unit; }

std::size_t small_page_bytes()
{
    static const auto bytes = std::size_t(::sysconf(_SC_PAGESIZE));
    return bytes;
}

} // namespace

void* map_large(std::size_t bytes)
{
    // The kernel backs the whole huge pages of the range with huge pages and the part past the
    // last one with small pages, so a block is not rounded up to a huge page: every huge page
    // is zeroed in full when first touched, used or not.
    const std::size_t length = round_up(bytes, small_page_bytes());
    // Mapped one huge page longer, then trimmed to an aligned start: the kernel places huge
    // pages only at 2 MiB boundaries.
    void* mapped = ::mmap(nullptr, length + kHugePageBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    const auto raw = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t start = round_up(raw, kHugePageBytes);
    if (start > raw)
        ::munmap(mapped, start - raw);
    const std::size_t tail = raw + kHugePageBytes - start;
    if (tail > 0)
        ::munmap(reinterpret_cast<void*>(start + length), tail);
    // A hint only: without transparent huge pages the mapping works as it is.
    (void)::madvise(reinterpret_cast<void*>(start), length, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(start);
}

void unmap_large(void* block, std::size_t bytes)
{
    if (block)
        ::munmap(block, round_up(bytes, small_page_bytes()));
}

} // namespace vask_base

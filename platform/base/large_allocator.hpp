#pragma once

#include <cstddef>
#include <memory>

namespace vask_base {

// Memory for arrays of several megabytes that are filled once from start to end (a large
// folder's listing and its sort keys). It is mapped apart from the heap, aligned to 2 MiB and
// offered to the kernel for transparent huge pages, so that filling it takes one page fault per
// 2 MiB instead of one per 4 KiB: on virtual machines a fault costs microseconds, and faults
// were the largest cost of listing a 100,000-entry folder after the file system's own calls.
// Where the kernel gives no huge pages the mapping simply stays in ordinary pages.
void* map_large(std::size_t bytes);
void unmap_large(void* block, std::size_t bytes);

// Below this size a block comes from the ordinary heap.
inline constexpr std::size_t kLargeBlockBytes = std::size_t(2) << 20;

// A standard allocator that takes blocks of kLargeBlockBytes or more from map_large. It has no
// state, so containers using it move and swap as cheaply as with std::allocator.
template <typename T>
struct LargeAllocator {
    using value_type = T;

    LargeAllocator() = default;
    template <typename U>
    LargeAllocator(const LargeAllocator<U>&) noexcept
    {
    }

    T* allocate(std::size_t n)
    {
        if (n * sizeof(T) < kLargeBlockBytes)
            return std::allocator<T>{}.allocate(n);
        return static_cast<T*>(map_large(n * sizeof(T)));
    }
    void deallocate(T* block, std::size_t n) noexcept
    {
        if (n * sizeof(T) < kLargeBlockBytes)
            std::allocator<T>{}.deallocate(block, n);
        else
            unmap_large(block, n * sizeof(T));
    }

    template <typename U>
    bool operator==(const LargeAllocator<U>&) const noexcept
    {
        return true;
    }
};

} // namespace vask_base

/*
 * Tests the large-block allocator. A vector using LargeAllocator must keep its values as it grows
 * past kLargeBlockBytes. map_large must return a 2 MiB-aligned block whose mapping ends shortly
 * past it, and unmap_large must remove that mapping. mapping_of reads /proc/self/maps to learn
 * which range holds an address.
 */
#include "platform/base/large_allocator.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

namespace {

struct Region {
    std::uintptr_t start;
    std::uintptr_t end;
};

// The mapping of this process that holds `address`, if any.
std::optional<Region> mapping_of(const void* address)
{
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        Region r{};
        // Each line starts with the range as two hexadecimal addresses joined by a hyphen; the end
        // is exclusive.
        if (std::sscanf(line.c_str(), "%lx-%lx", &r.start, &r.end) == 2 && r.start <= at && at < r.end)
            return r;
    }
    return std::nullopt;
}

TEST(LargeAllocator, AGrowingArrayKeepsItsValuesAcrossTheThreshold)
{
    std::vector<std::uint64_t, vask_base::LargeAllocator<std::uint64_t>> values;
    // From heap blocks to mapped ones and on through several mapped ones.
    for (std::uint64_t i = 0; i < 1'500'000; ++i)
        values.push_back(i * 7);
    // 1.5 million eight-byte values take 12,000,000 bytes, so capacity must have reached the
    // large-block size.
    ASSERT_GE(values.capacity() * sizeof(std::uint64_t), vask_base::kLargeBlockBytes);
    std::vector<std::uint64_t> expected(values.size());
    std::iota(expected.begin(), expected.end(), 0);
    for (auto& e : expected)
        e *= 7;
    EXPECT_TRUE(std::equal(values.begin(), values.end(), expected.begin(), expected.end()));
}

TEST(LargeAllocator, ALargeBlockStartsOnAHugePageAndIsUnmappedWhenFreed)
{
    // 5 MiB plus 123 bytes, a size that is neither a multiple of a page nor of 2 MiB.
    constexpr std::size_t kBytes = (std::size_t(5) << 20) + 123;
    void* block = vask_base::map_large(kBytes);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % (std::size_t(2) << 20), 0u);
    auto* bytes = static_cast<unsigned char*>(block);
    // Writing the first and the last byte shows the whole requested length is usable.
    bytes[0] = 1;
    bytes[kBytes - 1] = 2;
    auto region = mapping_of(block);
    ASSERT_TRUE(region);
    // The alignment slack before and after the block was given back.
    EXPECT_GE(region->end, reinterpret_cast<std::uintptr_t>(block) + kBytes);
    EXPECT_LT(region->end, reinterpret_cast<std::uintptr_t>(block) + kBytes + (std::size_t(2) << 20) - 4096);
    vask_base::unmap_large(block, kBytes);
    EXPECT_FALSE(mapping_of(block));
    EXPECT_FALSE(mapping_of(bytes + kBytes - 1));
}

} // namespace

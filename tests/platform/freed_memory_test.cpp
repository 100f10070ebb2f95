// SPDX-License-Identifier: MIT
#include "platform/freed_memory.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// Built without the sanitizers: their allocator would stand in for the C
// library's, whose behaviour is what is checked here.
namespace {

double residentMib()
{
    long pages = 0;
    long resident = 0;
    if (FILE *statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

} // namespace

TEST(FreedMemory, ALargeBlockIsStillMappedOnItsOwnAfterOneLikeItWasFreed)
{
    giveBackFreedMemoryAsFreed();
    constexpr size_t Large = 8 * 1024 * 1024;
    void *first = std::malloc(Large);
    std::memset(first, 1, Large);
    std::free(first);
    // Left to itself, the allocator would now keep blocks this large in its
    // heap, and their pages with them after they are freed.
    const size_t mappedBefore = mallinfo2().hblks;
    void *second = std::malloc(Large);
    std::memset(second, 1, Large);
    EXPECT_EQ(mallinfo2().hblks, mappedBefore + 1);
    std::free(second);
}

TEST(FreedMemory, PagesFreedBelowABlockStillInUseGoBack)
{
    constexpr size_t Block = 4096;
    constexpr size_t Count = 16 * 1024; // 64 MiB
    std::vector<char *> blocks;
    blocks.reserve(Count);
    for (size_t i = 0; i < Count; ++i) {
        blocks.push_back(static_cast<char *>(std::malloc(Block)));
        std::memset(blocks.back(), 1, Block);
    }
    // Holds the heap's end, so that freeing the rest cannot shrink it.
    char *kept = static_cast<char *>(std::malloc(Block));
    std::memset(kept, 1, Block);
    for (char *block : blocks)
        std::free(block);
    const double held = residentMib();
    giveBackFreedMemory();
    EXPECT_GT(held - residentMib(), 48.0) << "resident " << held << " MiB before";
    std::free(kept);
}

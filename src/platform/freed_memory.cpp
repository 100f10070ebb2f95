// SPDX-License-Identifier: MIT
#include "platform/freed_memory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void giveBackFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void giveBackFreedMemoryAsFreed()
{
#if defined(__GLIBC__)
    // glibc's own starting values, held: setting them stops their growth.
    // Blocks from 128 KiB up are mapped on their own and unmapped when freed.
    constexpr int KeptAtEnd = 128 * 1024;
    mallopt(M_TRIM_THRESHOLD, KeptAtEnd);
    mallopt(M_MMAP_THRESHOLD, KeptAtEnd);
#endif
}

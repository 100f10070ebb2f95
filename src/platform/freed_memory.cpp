// SPDX-License-Identifier: MIT
#include "platform/freed_memory.h"

// Included before the test below: the C library's version macros come
// with its headers, and without them both functions would do nothing.
#if __has_include(<malloc.h>)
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

// SPDX-License-Identifier: MIT
#pragma once

// Hands the heap pages that freed memory left empty back to the system. The
// C library's allocator keeps them otherwise, and the app sits in the tray all
// day after a window that needed tens of megabytes has closed.
void giveBackFreedMemory();

// Has the allocator give back what a heap frees at its end as it is freed,
// in every thread's heap. Left to itself, glibc's allocator raises the
// amount it keeps at a heap's end each time a large block is freed, up to
// tens of megabytes, and giveBackFreedMemory cannot reach that end in the
// heaps of threads other than the first: a closed window's rows, read and
// built on threads of their own, would stay in the app's footprint. Call
// once, at start, before other threads run.
void giveBackFreedMemoryAsFreed();

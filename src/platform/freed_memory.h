// SPDX-License-Identifier: MIT
#pragma once

// Hands the heap pages that freed memory left empty back to the system. The
// C library's allocator keeps them otherwise, and the app sits in the tray all
// day after a window that needed tens of megabytes has closed.
void giveBackFreedMemory();

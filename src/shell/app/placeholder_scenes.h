// SPDX-License-Identifier: MIT
#pragma once

class WindowController;

// Stand-ins for the four windows whose contents are still to come: each
// with its title, its size and the app's chrome.
void registerPlaceholderScenes(WindowController &windows);

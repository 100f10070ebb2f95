// SPDX-License-Identifier: MIT
#pragma once

class WindowController;

// Stand-ins for the app's four windows, for tests of the window controller:
// each with its title, its size and the app's chrome, but no content.
void registerPlaceholderScenes(WindowController &windows);

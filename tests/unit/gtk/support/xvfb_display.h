// A private virtual display for the GTK tests that open windows: each test
// program starts its own Xvfb (never the user's desktop, never a shared
// display), points DISPLAY at it and initialises the toolkit.
#pragma once

namespace murravine::testing {

// Registers the display as a GoogleTest environment: started before the
// first test runs, ended after the last. Listing the tests starts nothing.
// A test program calls it once, from a static initialiser.
bool use_private_display();

}  // namespace murravine::testing

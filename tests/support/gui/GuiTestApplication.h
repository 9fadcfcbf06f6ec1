// The test program's application object (offscreen), made once for all tests of a
// GUI test program that links test_support_gui, and a helper that runs the Qt event
// loop until a condition holds.
#pragma once

#include <functional>

// Runs the event loop until `done` or the time limit; answers `done()`.
bool RunEventsUntil(const std::function<bool()>& done, int limitMs = 5000);

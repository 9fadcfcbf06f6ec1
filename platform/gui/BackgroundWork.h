// Work that must not freeze the windows: it runs on a thread of its own while the main
// thread goes on handling its events (painting, timers, calls queued by workers, input to
// the controls that are enabled), as the loop of a modal dialog does.
#pragma once

#include <functional>

// Runs `work` on a new thread and returns when it has ended, handling the main thread's
// events meanwhile; an exception that `work` raises is raised here. Main thread only.
// `work` must not touch widgets; the caller disables what has to wait for it. Ending the
// application meanwhile does not end the wait.
void RunOffMainThread(const std::function<void()>& work);

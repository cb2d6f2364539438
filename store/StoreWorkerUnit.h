#pragma once

#include <functional>

// Runs work in a thread of its own while the calling thread's events go on in a local event loop,
// so that the window stays alive while a store waits for its server or for another program. The
// store connections that work makes belong to that thread and end with it. An exception of work
// is thrown again here, once the loop has ended, never through it.
void RunAside(const std::function<void()>& work);

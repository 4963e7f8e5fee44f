#pragma once

#include <functional>

// Runs the work once the program's first window has been painted and the event loop is back:
// start-up work that no window waits for goes there, so the first frame comes sooner. With
// no window painted the work waits.
void runAfterFirstFrame(std::function<void()> work);

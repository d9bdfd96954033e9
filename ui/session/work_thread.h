// The one way the windows run work off their own thread (a run, an undo,
// a directory scan, a preview): the work runs on a thread of its own while
// the window's thread goes on with its events in a loop of its own and
// looks at the work a few dozen times a second. So the windows repaint,
// answer the window manager and their own Cancel, however long one step of
// the work takes (a 1 GiB page, a slow disk).
#pragma once

#include <atomic>
#include <functional>

class WorkThread {
 public:
  // What the work asks between its steps: true once Stop() was called or
  // the program is asked to end; the work then ends as soon as it can
  // (raising EAbort, as the engine does, or returning).
  using StopAsked = std::function<bool()>;

  // Runs `work` and waits for its end, calling `look` on this thread at
  // once and then every 20 ms meanwhile. Gives whether a stop was asked;
  // raises here what the work or `look` raised (but the work's EAbort after
  // a stop, which is the stop).
  bool Run(const std::function<void(const StopAsked&)>& work, const std::function<void()>& look);

  // Asks the work to stop; safe from any thread.
  void Stop() { stop_ = true; }

 private:
  std::atomic<bool> stop_{false};
};

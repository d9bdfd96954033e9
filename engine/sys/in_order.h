// Items of a list worked on side by side and handed on in the list's order.
//
// Each item is taken (in the list's order, one at a time), then made (on
// any thread, side by side with others), then handed on (on the caller's
// thread, in the list's order). The threads run at most a window of items
// ahead of the one handed on, so what waits to be handed on stays bounded;
// the caller makes an item itself when no thread has taken it yet, so the
// work goes on without any thread of the pool. A hand-on that says stop
// ends the work once the item each thread is making is made: the items a
// thread took and had not begun are not made.
#pragma once

#include <cstddef>
#include <functional>

#include "engine/sys/worker_pool.h"

namespace quillane {

struct InOrderSteps {
  // Under a lock, in the list's order: what must follow that order. `slot`
  // (below the window) is where the item is kept until it is handed on.
  std::function<void(std::size_t index, std::size_t slot)> take;
  // Side by side; `worker` names the thread that makes it (below the
  // pool's threads + 1), for state a thread keeps from one item to the next.
  std::function<void(std::size_t index, std::size_t slot, std::size_t worker)> make;
  // On the caller's thread, in order; false stops the work.
  std::function<bool(std::size_t index, std::size_t slot)> hand_on;
};

// Runs the steps over the indices below `count`, on up to `threads` of the
// pool's threads and the caller's, with `window` slots (at least one).
// What take or make raises is raised here when its item's turn to be handed
// on comes, after the items before it were handed on.
void RunInOrder(WorkerPool& pool, std::size_t threads, std::size_t count, std::size_t window,
                const InOrderSteps& steps);

}  // namespace quillane

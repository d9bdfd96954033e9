// Running the replace batch off the user-interface thread, so that the
// window keeps repainting and answering the window manager while it runs.
#pragma once

#include <QWidget>
#include <functional>

#include "engine/replace_batch.h"

// Runs `batch` on a thread of its own, handing it the hooks it must pass to
// the batch for progress and Cancel. The window takes no input meanwhile;
// when the run lasts longer than half a second, a modal progress dialog
// says which page of `pages` is being rewritten and offers Cancel. Returns
// when the run has ended, raising its failure here (EAbort for a cancel).
void RunOffTheWindowThread(QWidget* parent, std::size_t pages,
                           const std::function<void(const quillane::BatchHooks&)>& batch);

// How long a run may take before the progress dialog shows; tests shorten it.
void SetProgressDelay(int milliseconds);

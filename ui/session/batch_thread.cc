/*
 * Runs the work on a second thread while the window's thread waits, first in a bare event loop
 * and, once the delay has passed, in a modal progress dialog. The threads meet in Shared: the
 * worker writes its position, failure and done flag, and the window's thread passes Cancel back.
 * Timers on the window's side poll these every 20 ms.
 */
#include "ui/session/batch_thread.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>

#include "engine/sys/io_error.h"
#include "ui/forms/Unit4.h"
#include "ui/session/input_blocker.h"
#include "ui/session/termination.h"

namespace {

int progress_delay_ms = 500;
constexpr int kPollMilliseconds = 20;

// What the work's thread tells the window's.
struct Shared {
  std::atomic<bool> done{false};
  std::atomic<bool> cancel{false};
  std::mutex mutex;
  std::size_t page = 0;
  std::size_t pages = 0;
  std::string path;
  // Written before done is set and read after the join, so it needs no mutex.
  std::exception_ptr failure;
};

// A cancelled batch ends with EAbort, which is the cancel, not a failure.
bool IsAbort(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const quillane::EAbort&) {
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

void SetProgressDelay(int milliseconds) { progress_delay_ms = milliseconds; }

bool RunOffTheWindowThread(QWidget* parent, const QString& doing,
                           const std::function<void(const WorkProgress&)>& work) {
  Shared shared;
  WorkProgress progress;
  progress.cancelled = [&] { return shared.cancel.load() || TerminationAsked(); };
  progress.at = [&](std::size_t page, std::size_t pages, const std::string& path) {
    const std::lock_guard lock(shared.mutex);
    shared.page = page;
    shared.pages = pages;
    shared.path = path;
  };
  InputBlocker blocker;
  std::thread worker([&] {
    try {
      work(progress);
    } catch (...) {
      shared.failure = std::current_exception();
    }
    shared.done = true;
  });

  // First without the dialog, dropping input but repainting.
  {
    QElapsedTimer since_start;
    since_start.start();
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
      if (shared.done || since_start.elapsed() >= progress_delay_ms) loop.quit();
    });
    poll.start(kPollMilliseconds);
    // A delay of 0 skips this wait, so the dialog comes at once unless the work has already ended.
    if (!shared.done && progress_delay_ms > 0) loop.exec();
  }
  if (!shared.done) {
    TForm4 dialog(parent);
    blocker.Allow(&dialog);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &dialog, [&] {
      // Noted before done is looked at, so a click just before the work ended is still reported.
      if (dialog.CancelAsked() || TerminationAsked()) shared.cancel = true;
      if (shared.done) return dialog.accept();
      const std::lock_guard lock(shared.mutex);
      dialog.ShowProgress(doing, shared.page, shared.pages,
                          QFile::decodeName(QByteArray::fromStdString(shared.path)));
    });
    poll.start(kPollMilliseconds);
    dialog.exec();
  }
  // The worker holds references to this function's locals, so it must have ended before they are
  // read or destroyed.
  worker.join();
  const bool cancelled = shared.cancel || TerminationAsked();
  // An EAbort that no cancel explains is raised like any other failure.
  if (shared.failure && !(cancelled && IsAbort(shared.failure))) std::rethrow_exception(shared.failure);
  return cancelled;
}

/*
 * Runs a batch on a second thread while the window's thread stays in an event loop, at first
 * without a dialog and, if the batch outlasts the delay, with a progress dialog. The two threads
 * meet in a Shared object on the caller's stack, which timers poll; the join before returning
 * keeps it alive for the worker.
 */
#include "ui/batch_thread.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <atomic>
#include <exception>
#include <mutex>
#include <string>
#include <thread>

#include "ui/Unit4.h"

namespace {

int progress_delay_ms = 500;
constexpr int kPollMilliseconds = 20;

// What the batch's thread tells the window's.
struct Shared {
  std::atomic<bool> done{false};
  std::atomic<bool> cancel{false};
  std::mutex mutex;
  std::size_t started = 0;
  std::string path;
  // Needs no lock: the worker writes it before it ends, and it is read after the join.
  std::exception_ptr failure;
};

}  // namespace

void SetProgressDelay(int milliseconds) { progress_delay_ms = milliseconds; }

void RunOffTheWindowThread(QWidget* parent, std::size_t pages,
                           const std::function<void(const quillane::BatchHooks&)>& batch) {
  Shared shared;
  quillane::BatchHooks hooks;
  // Cancelling is a request, which takes effect when the batch next calls this hook.
  hooks.cancelled = [&] { return shared.cancel.load(); };
  hooks.page_started = [&](const quillane::PageOutcome& page) {
    const std::lock_guard lock(shared.mutex);
    ++shared.started;
    shared.path = page.path;
  };
  std::thread worker([&] {
    try {
      batch(hooks);
    } catch (...) {
      shared.failure = std::current_exception();
    }
    shared.done = true;
  });

  // First without the dialog, taking no input but repainting.
  {
    QElapsedTimer since_start;
    since_start.start();
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
      if (shared.done || since_start.elapsed() >= progress_delay_ms) loop.quit();
    });
    poll.start(kPollMilliseconds);
    // With the delay of 500, a batch of 110 ms ends this loop at about the next 20 ms tick and no
    // dialog appears. A delay of 0 skips the loop.
    if (!shared.done && progress_delay_ms > 0) loop.exec(QEventLoop::ExcludeUserInputEvents);
  }
  if (!shared.done) {
    TForm4 progress(parent);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &progress, [&] {
      if (progress.CancelAsked()) shared.cancel = true;
      if (shared.done) return progress.accept();
      const std::lock_guard lock(shared.mutex);
      progress.ShowProgress(shared.started, pages, QFile::decodeName(QByteArray::fromStdString(shared.path)));
    });
    poll.start(kPollMilliseconds);
    progress.exec();
  }
  worker.join();
  // A failure in the batch reaches the caller on the window's thread, as if it had been called
  // directly.
  if (shared.failure) std::rethrow_exception(shared.failure);
}

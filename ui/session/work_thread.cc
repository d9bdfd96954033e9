#include "ui/session/work_thread.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QTimer>
#include <exception>
#include <thread>

#include "engine/sys/io_error.h"
#include "ui/session/termination.h"

namespace {

constexpr int kLookMilliseconds = 20;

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

bool WorkThread::Run(const std::function<void(const StopAsked&)>& work,
                     const std::function<void()>& look) {
  stop_ = false;
  const StopAsked stop_asked = [this] { return stop_.load() || TerminationAsked(); };
  QEventLoop loop;
  std::exception_ptr work_failure, look_failure;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    try {
      work(stop_asked);
    } catch (...) {
      work_failure = std::current_exception();
    }
    done = true;
    // Posted: the loop ends as soon as the window's thread sees it.
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  // A failure must not unwind through Qt's event dispatch: it ends the wait.
  const auto look_safely = [&] {
    try {
      if (!look_failure) look();
    } catch (...) {
      look_failure = std::current_exception();
      Stop();
      loop.quit();
    }
  };
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, &loop, look_safely);
  timer.start(kLookMilliseconds);
  // The first look as soon as the loop runs: what the window says of the
  // work is there from its start.
  QTimer::singleShot(0, &loop, look_safely);
  loop.exec();
  timer.stop();
  // A loop ended from outside (the program is ending) stops the work.
  if (!done) Stop();
  worker.join();
  const bool stopped = stop_asked();
  if (look_failure) std::rethrow_exception(look_failure);
  if (work_failure && !(stopped && IsAbort(work_failure))) std::rethrow_exception(work_failure);
  return stopped;
}

#include "ui/session/termination.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The signal handler may only do what is async-signal-safe: it notes the
// signal and writes one byte into a pipe, which the event loop watches.
std::atomic<int> signal_seen{0};
int pipe_ends[2] = {-1, -1};
static_assert(std::atomic<int>::is_always_lock_free);

void OnSignal(int number) {
  const int saved_errno = errno;
  signal_seen.store(number);
  const char byte = static_cast<char>(number);
  [[maybe_unused]] const ssize_t written = ::write(pipe_ends[1], &byte, 1);
  errno = saved_errno;
}

void Catch(int number) {
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  // The next one has its default effect, should this one not end the program.
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  ::sigaction(number, &action, nullptr);
}

}  // namespace

void EndOnTerminationSignals(QObject* parent) {
  if (pipe_ends[0] >= 0 || ::pipe2(pipe_ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
  auto* notifier = new QSocketNotifier(pipe_ends[0], QSocketNotifier::Read, parent);
  QObject::connect(notifier, &QSocketNotifier::activated, parent, [] {
    char byte;
    while (::read(pipe_ends[0], &byte, 1) > 0) {
    }
    // Every event loop ends, nested ones (a box, a dialog) too.
    QCoreApplication::exit(128 + signal_seen.load());
  });
  for (const int number : {SIGTERM, SIGHUP, SIGINT}) Catch(number);
}

bool TerminationAsked() { return signal_seen.load() != 0; }

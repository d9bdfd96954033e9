#include "ui/session/scan_thread.h"

#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>

#include "engine/sys/io_error.h"
#include "engine/sys/scan_dir.h"
#include "ui/session/termination.h"

namespace {
constexpr int kPollMilliseconds = 20;
}  // namespace

std::optional<ScanFound> ScanOffTheWindowThread(const std::string& directory, const std::string& mask,
                                                const quillane::ScanExcludes& excludes,
                                                const std::function<bool()>& cancelled,
                                                const std::function<void(std::size_t found)>& found_so_far) {
  std::atomic<bool> done{false}, stop{false};
  std::atomic<std::size_t> count{0};
  ScanFound found;
  std::exception_ptr failure;
  std::thread worker([&] {
    try {
      quillane::ScanDir(directory, mask, excludes,
                        {.found =
                             [&](const std::string& path) {
                               found.files.push_back(path);
                               ++count;
                             },
                         .before_each_entry =
                             [&] {
                               if (stop) throw quillane::EAbort();
                             },
                         .passed_over =
                             [&](const quillane::EInOutError& why) {
                               found.passed_over.push_back(why.path() + ": " + why.what());
                             },
                         .excluded = [&](const std::string&) { ++found.excluded; }});
    } catch (const quillane::EAbort&) {
    } catch (...) {
      failure = std::current_exception();
    }
    done = true;
  });
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (cancelled() || TerminationAsked()) stop = true;
    found_so_far(count);
    if (done) loop.quit();
  });
  poll.start(kPollMilliseconds);
  loop.exec();
  // A loop that ended early (the program is ending) stops the scan.
  if (!done) stop = true;
  worker.join();
  if (failure) std::rethrow_exception(failure);
  if (stop) return std::nullopt;
  return found;
}

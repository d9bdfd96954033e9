/*
 * Runs the directory scan through WorkThread, its callbacks filling a local ScanFound on the
 * worker's thread. Meanwhile the window's thread reads just the atomic count, and it touches the
 * lists once Run has joined the worker. A cancel takes two steps: a look sees cancelled() and
 * calls Stop, then the callback before the next entry throws EAbort.
 */
#include "ui/session/scan_thread.h"

#include <atomic>

#include "engine/sys/io_error.h"
#include "engine/sys/scan_dir.h"
#include "ui/session/work_thread.h"

std::optional<ScanFound> ScanOffTheWindowThread(const std::string& directory, const std::string& mask,
                                                const quillane::ScanExcludes& excludes,
                                                const std::function<bool()>& cancelled,
                                                const std::function<void(std::size_t found)>& found_so_far) {
  std::atomic<std::size_t> count{0};
  ScanFound found;
  WorkThread scan;
  const bool stopped = scan.Run(
      [&](const WorkThread::StopAsked& stop_asked) {
        quillane::ScanDir(directory, mask, excludes,
                          {.found =
                               [&](const std::string& path) {
                                 found.files.push_back(path);
                                 // Counted apart from files, whose size the other thread could not
                                 // read while this one appends.
                                 ++count;
                               },
                           .before_each_entry =
                               [&] {
                                 // Run swallows this exception, since a stop was asked, and
                                 // returns true.
                                 if (stop_asked()) throw quillane::EAbort();
                               },
                           .passed_over =
                               [&](const quillane::EInOutError& why) {
                                 found.passed_over.push_back(why.path() + ": " + why.what());
                               },
                           .excluded = [&](const std::string&) { ++found.excluded; }});
      },
      [&] {
        if (cancelled()) scan.Stop();
        found_so_far(count);
      });
  // A cancel that came as the scan ended still gives nothing.
  if (stopped || cancelled()) return std::nullopt;
  return found;
}

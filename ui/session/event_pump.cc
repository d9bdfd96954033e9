/*
 * Services events on the first call, then once 20 ms have passed since the last servicing ended.
 */
#include "ui/session/event_pump.h"

#include <QCoreApplication>
#include <chrono>

namespace {
constexpr std::chrono::milliseconds kEventInterval(20);
}  // namespace

void EventPump::operator()() {
  if (since_events_.isValid() && since_events_.elapsed() < kEventInterval.count()) return;
  QCoreApplication::processEvents();
  since_events_.start();
}

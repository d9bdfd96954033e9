// Keeps a window responsive during long work on its own thread: servicing
// its events before every step would repaint a growing list each time, so
// they are serviced at the first step and then a few dozen times a second.
#pragma once

#include <QElapsedTimer>

class EventPump {
 public:
  // Services pending events when 20 ms have passed since it last did.
  void operator()();

 private:
  QElapsedTimer since_events_;
};

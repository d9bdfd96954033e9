/*
 * Turns whatever a command throws, of any type, into a shown error.
 */
#include "ui/session/command.h"

#include <exception>

#include "ui/boxes/error_box.h"

void RunCommand(const std::function<void()>& command) {
  try {
    command();
  } catch (...) {
    ShowException(std::current_exception());
  }
}

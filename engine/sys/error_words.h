// A failure in words for the user: its message, with the host's own words
// where the message alone says only "I/O error N", and why a path is
// refused where the message alone would mislead. Every front end words a
// failure so.
#pragma once

#include <string>

#include "engine/sys/io_error.h"

namespace quillane {

std::string Describe(const EInOutError& error);

}  // namespace quillane

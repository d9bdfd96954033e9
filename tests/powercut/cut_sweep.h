// Cuts the power at every counted call of a run in turn, and hands what
// each cut leaves, in each outcome, to a check.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "tests/powercut/power_cut_fs.h"

namespace quillane::powercut {

struct SweepFigures {
  std::size_t calls = 0;   // counted calls of the run without a cut
  std::size_t cuts = 0;    // runs, the last one not cut (a cut after it)
  std::size_t states = 0;  // what the cuts left, in every outcome
  std::size_t distinct = 0;  // of them, those not left by an earlier cut too
  std::array<std::size_t, 4> broken{};  // by outcome
  std::vector<std::string> failures;    // the first few, said in full
  std::size_t total_broken() const;
  // "45 calls, 46 cuts, 184 states (70 distinct), broken: strict 0, ...".
  std::string Summary() const;
};

// From `start`, runs `run` once without a cut to count its calls; then, for
// every n from 1 to that count + 1, from `start` again with the n-th call
// cut (the run with n past its calls is the state after it, as a cut just
// after it leaves it: every flush but not every change on the disk). Each
// outcome of each cut is loaded, as after a restart, and handed to
// `check` (told whether the run ended before the cut), which gives what
// broke ("" when nothing did). A state that an earlier cut or outcome left
// already is not checked again: it counts as what its first check gave.
using CutCheck = std::function<std::string(Outcome outcome, bool run_ended)>;
SweepFigures SweepCuts(PowerCutFs& fs, const Image& start, const std::function<void()>& run,
                       const CutCheck& check);

}  // namespace quillane::powercut

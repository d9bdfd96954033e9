/*
 * Replays one run from the same start image, with the cut one call later each time, and tallies
 * which of the trees left behind the check rejects. SweepCuts keeps to the order Load, CutAt, run,
 * Take, because Load clears both the cut and the record of calls. The run has to make the same
 * calls each time, or the count from its first pass does not fit the later ones.
 */
#include "tests/powercut/cut_sweep.h"

#include <map>
#include <sstream>

namespace quillane::powercut {
namespace {

constexpr std::size_t kFailuresSaid = 5;

}  // namespace

std::size_t SweepFigures::total_broken() const {
  std::size_t total = 0;
  for (const std::size_t n : broken) total += n;
  return total;
}

std::string SweepFigures::Summary() const {
  std::ostringstream said;
  said << calls << " calls, " << cuts << " cuts, " << states << " states (" << distinct << " distinct), broken:";
  for (const Outcome outcome : kOutcomes)
    said << (outcome == Outcome::kStrict ? " " : ", ") << OutcomeName(outcome) << " "
         << broken[static_cast<std::size_t>(outcome)];
  for (const std::string& failure : failures) said << "\n  " << failure;
  return said.str();
}

SweepFigures SweepCuts(PowerCutFs& fs, const Image& start, const std::function<void()>& run,
                       const CutCheck& check) {
  SweepFigures figures;
  std::map<std::string, std::string> checked;  // what broke, by state
  fs.Load(start);
  run();
  figures.calls = fs.calls().size();
  for (std::size_t n = 1; n <= figures.calls + 1; ++n, ++figures.cuts) {
    fs.Load(start);
    fs.CutAt(n);
    run();
    const std::vector<std::string> calls = fs.calls();
    const bool ended = !fs.cut();
    const std::string where = !ended ? "cut at call " + std::to_string(n) + " (" + calls.back() + ")"
                                       : "cut after the run's " + std::to_string(calls.size()) + " calls";
    std::vector<Image> left;
    // Every outcome is taken before the first check: the Load below replaces the tree that Take
    // reads, and the check may change it further.
    for (const Outcome outcome : kOutcomes) left.push_back(fs.Take(outcome));
    for (const Outcome outcome : kOutcomes) {
      ++figures.states;
      const Image& image = left[static_cast<std::size_t>(outcome)];
      // Ended runs get a key of their own, since the check is told of the end and may judge the
      // same tree differently.
      const auto [it, first] = checked.try_emplace(Fingerprint(image) + (ended ? " ended" : ""));
      if (first) {
        ++figures.distinct;
        fs.Load(image);
        it->second = check(outcome, ended);
      }
      const std::string& broken = it->second;
      if (broken.empty()) continue;
      ++figures.broken[static_cast<std::size_t>(outcome)];
      if (figures.failures.size() < kFailuresSaid)
        figures.failures.push_back(where + ", " + OutcomeName(outcome) + ": " + broken);
    }
  }
  return figures;
}

}  // namespace quillane::powercut

// Times whole commands side by side.
//
//   quillane-timeit [--against LABEL]... RUNS LIMIT LABEL=COMMAND ...
//
// Each COMMAND runs through /bin/sh -c "exec COMMAND". After one warm-up
// round, RUNS rounds run every command once, in turn, so that a drift of the
// machine's speed touches all alike. Prints, per command, the median, min and
// max wall time, the median peak memory, and the median of the per-round
// ratio of its time to the first command's. A command that runs longer than
// LIMIT seconds once is stopped and left out of the later rounds. A LABEL
// that begins with "-" marks a command that runs in its turn but is neither
// timed nor shown, through /bin/sh -c as it is: it puts back what the
// command before it changed. Each --against LABEL adds a column: the
// per-round ratio of each command's time to that command's, as its median
// and [min-max] over the rounds.

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Command {
  std::string label;
  std::string line;
  std::vector<double> seconds;
  std::vector<double> peak_mib;
  bool stopped = false;
  bool hidden() const { return label[0] == '-'; }
};

double limit_seconds = 0;

double Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

void Run(Command& command, bool keep) {
  if (command.stopped) return;
  const double start = Now();
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    const std::string line = command.hidden() ? command.line : "exec " + command.line;
    execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, WNOHANG, &usage) == 0) {
    if (Now() - start > limit_seconds) {
      kill(-pid, SIGKILL);
      wait4(pid, &status, 0, &usage);
      command.stopped = true;
      return;
    }
    usleep(1000);
  }
  const double elapsed = Now() - start;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    std::fprintf(stderr, "warning: '%s' ended with status %d\n", command.label.c_str(), status);
  if (!keep || command.hidden()) return;
  command.seconds.push_back(elapsed);
  command.peak_mib.push_back(usage.ru_maxrss / 1024.0);
}

// Not a number for no values (the command it is compared with was stopped).
double Median(std::vector<double> values) {
  if (values.empty()) return std::nan("");
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Each round's time of `c` divided by that round's time of `base`.
std::vector<double> Ratios(const Command& c, const Command& base) {
  std::vector<double> ratios;
  for (std::size_t r = 0; r < c.seconds.size() && r < base.seconds.size(); ++r)
    ratios.push_back(c.seconds[r] / base.seconds[r]);
  return ratios;
}

// "median [min-max]" of the ratios of `c` to `base`; empty when either
// was stopped.
std::string RatioCell(const Command& c, const Command* base) {
  if (base == nullptr || base->stopped || c.stopped) return "";
  const std::vector<double> ratios = Ratios(c, *base);
  if (ratios.empty()) return "";
  char cell[64];
  std::snprintf(cell, sizeof cell, "%.2f [%.2f-%.2f]", Median(ratios),
                *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()));
  return cell;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> against;
  int first = 1;
  for (; first + 1 < argc && std::string(argv[first]) == "--against"; first += 2)
    against.push_back(argv[first + 1]);
  if (argc - first < 3) {
    std::fprintf(stderr, "Usage: quillane-timeit [--against LABEL]... RUNS LIMIT LABEL=COMMAND...\n");
    return 2;
  }
  const int runs = std::atoi(argv[first]);
  limit_seconds = std::atof(argv[first + 1]);
  std::vector<Command> commands;
  for (int i = first + 2; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto eq = arg.find('=');
    if (eq == std::string::npos) {
      std::fprintf(stderr, "not LABEL=COMMAND: %s\n", argv[i]);
      return 2;
    }
    commands.push_back({arg.substr(0, eq), arg.substr(eq + 1), {}, {}});
  }
  for (int round = 0; round <= runs; ++round)
    for (Command& c : commands) Run(c, round > 0);

  std::vector<const Command*> bases;
  for (const std::string& label : against) {
    const auto found = std::find_if(commands.begin(), commands.end(),
                                    [&](const Command& c) { return c.label == label; });
    bases.push_back(found == commands.end() ? nullptr : &*found);
  }
  std::printf("| command | median s | min s | max s | x first | peak MiB |");
  for (const std::string& label : against) std::printf(" x %s |", label.c_str());
  std::printf("\n|---|---:|---:|---:|---:|---:|");
  for (std::size_t k = 0; k < against.size(); ++k) std::printf("---:|");
  std::printf("\n");
  for (const Command& c : commands) {
    if (c.hidden()) continue;
    if (c.stopped) {
      std::printf("| %s | over %.0f s, stopped | | | | |", c.label.c_str(), limit_seconds);
      for (std::size_t k = 0; k < against.size(); ++k) std::printf(" |");
      std::printf("\n");
      continue;
    }
    std::printf("| %s | %.3f | %.3f | %.3f | %.2f | %.1f |", c.label.c_str(), Median(c.seconds),
                *std::min_element(c.seconds.begin(), c.seconds.end()),
                *std::max_element(c.seconds.begin(), c.seconds.end()),
                Median(Ratios(c, commands[0])), Median(c.peak_mib));
    for (const Command* base : bases) std::printf(" %s |", RatioCell(c, base).c_str());
    std::printf("\n");
  }
  return 0;
}

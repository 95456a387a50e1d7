// The cost of a measured section: its wall time and the instructions run in user space. Goals are
// judged on instructions, which other work on a busy machine does not change; wall ratios are
// printed beside them.
//
// Instructions come from the first of:
// - the kernel's counter (perf_event_open) for the calling thread;
// - callgrind: where the kernel has no counter, StartCounting runs the same bench once more under
//   `valgrind --tool=callgrind` before the timed run; there every section is counted between
//   client requests (collection switched on and off around it, a dump after it, read back from the
//   dump file) and written to a file by its name, per unit of work; the timed run takes each
//   section's count from that file by name;
// - none (no counter, no valgrind, or OV_BENCH_CALLGRIND=0): goals fall back to wall time and every
//   bench says so.
#pragma once

#include <fcntl.h>
#include <linux/perf_event.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <valgrind/callgrind.h>

#include <QElapsedTimer>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

extern char** environ;

namespace ov::bench {

struct TCost {
  double seconds = std::numeric_limits<double>::infinity();
  double instructions = std::numeric_limits<double>::infinity();

  // The better of each figure of two rounds: the machine's other load only ever adds to them.
  void Keep(const TCost& round) {
    seconds = std::min(seconds, round.seconds);
    instructions = std::min(instructions, round.instructions);
  }
  TCost Per(double count) const { return {seconds / count, instructions / count}; }
  bool Counted() const { return std::isfinite(instructions); }
};

class TCostCounter {
 public:
  enum TSource { None, Kernel, CallgrindRun, CallgrindCounts };

  static TCostCounter& Instance() {
    static TCostCounter counter;
    return counter;
  }
  TSource Source() const { return source_; }
  bool Counting() const { return source_ != None; }
  // The run under callgrind that only counts (its wall times mean nothing).
  bool CountingRun() const { return source_ == CallgrindRun; }
  // What the goals are judged on, for the benches' reports.
  std::string Basis() const {
    switch (source_) {
      case Kernel: return "instructions (user space, kernel counter)";
      case CallgrindRun: return "instructions (callgrind; this run's wall times are not meaningful)";
      case CallgrindCounts: return "instructions (user space, counted by a run under callgrind)";
      case None: break;
    }
    return "wall time: no instruction counter (" + reason_ + ")";
  }

  // Where the kernel has no counter: runs this program again under callgrind with extra arguments
  // (the counting run) and reads its counts back. Call once at the start of main.
  void StartCounting(int argc, char** argv, const std::vector<std::string>& extra) {
    if (source_ != None || std::getenv("OV_BENCH_COUNTS")) return;
    const char* allowed = std::getenv("OV_BENCH_CALLGRIND");
    if (allowed && std::string(allowed) == "0") {
      reason_ += "; callgrind not asked for (OV_BENCH_CALLGRIND=0)";
      return;
    }
    char dirTemplate[] = "/tmp/ov_bench_callgrind.XXXXXX";
    if (!mkdtemp(dirTemplate)) return;
    const std::string dir = dirTemplate;
    const std::string counts = dir + "/counts", log = dir + "/run.log";
    std::vector<std::string> args{"valgrind",
                                  "--tool=callgrind",
                                  "--collect-atstart=no",
                                  "--callgrind-out-file=" + dir + "/cg.%p",
                                  "--log-file=" + dir + "/valgrind.log",
                                  std::filesystem::read_symlink("/proc/self/exe").string()};
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argp;
    for (std::string& a : args) argp.push_back(a.data());
    argp.push_back(nullptr);
    setenv("OV_BENCH_COUNTS", counts.c_str(), 1);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::printf("counting instructions: this bench runs once under callgrind first (output in %s)...\n", log.c_str());
    std::fflush(stdout);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "valgrind", &actions, nullptr, argp.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    unsetenv("OV_BENCH_COUNTS");
    int status = 0;
    if (spawned != 0) {
      reason_ += "; valgrind not found";
    } else if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
      reason_ += "; the run under callgrind did not end normally (see " + log + ")";
    } else {
      std::ifstream in(counts);
      std::string section;
      double perUnit = 0;
      // A line: the count per unit, a tab, the section's name.
      while (in >> perUnit && in.get() == '\t' && std::getline(in, section)) {
        auto [it, added] = counted_.emplace(section, perUnit);
        if (!added) it->second = std::min(it->second, perUnit);
      }
      if (counted_.empty()) {
        reason_ += "; the run under callgrind counted nothing (see " + log + ")";
      } else {
        source_ = CallgrindCounts;
        std::filesystem::remove_all(dir);
      }
    }
  }

  // Measures run; where run answers a number of units of work (rows, opens), the counts exchanged
  // with the counting run are per unit, so that both runs may do different amounts.
  template <typename Run>
  TCost Measure(const std::string& section, Run&& run) {
    QElapsedTimer timer;
    if (source_ == Kernel) {
      ioctl(fd_, PERF_EVENT_IOC_RESET, 0);
      ioctl(fd_, PERF_EVENT_IOC_ENABLE, 0);
    } else if (source_ == CallgrindRun) {
      CALLGRIND_ZERO_STATS;
      CALLGRIND_TOGGLE_COLLECT;
    }
    timer.start();
    double units = 1;
    if constexpr (std::is_void_v<decltype(run())>) {
      run();
    } else {
      units = double(run());
    }
    const qint64 nanoseconds = timer.nsecsElapsed();
    TCost cost;
    cost.seconds = double(nanoseconds) / 1e9;
    if (source_ == Kernel) {
      ioctl(fd_, PERF_EVENT_IOC_DISABLE, 0);
      long long count = 0;
      if (read(fd_, &count, sizeof count) == sizeof count) cost.instructions = double(count);
    } else if (source_ == CallgrindRun) {
      CALLGRIND_TOGGLE_COLLECT;
      CALLGRIND_DUMP_STATS;
      cost.instructions = DumpedInstructions(++dumps_);
      if (units > 0 && cost.Counted()) {
        std::ofstream(counts_, std::ios::app) << cost.instructions / units << '\t' << section << '\n';
      }
    } else if (source_ == CallgrindCounts) {
      const auto it = counted_.find(section);
      if (it != counted_.end()) cost.instructions = it->second * units;
    }
    return cost;
  }

  // The rounds a bench runs of a section: instructions repeat, so the counting run does at most
  // two (the first may pay one-time set-up).
  int Rounds(int wanted) const { return CountingRun() ? std::min(wanted, 2) : wanted; }

  TCostCounter(const TCostCounter&) = delete;
  TCostCounter& operator=(const TCostCounter&) = delete;

 private:
  TCostCounter() {
    if (RUNNING_ON_VALGRIND && std::getenv("OV_BENCH_COUNTS")) {
      source_ = CallgrindRun;
      counts_ = std::getenv("OV_BENCH_COUNTS");
      // The dumps are named after the output file the counting run was given.
      outPrefix_ = std::filesystem::path(counts_).parent_path().string() + "/cg." + std::to_string(getpid());
      return;
    }
    perf_event_attr attr;
    std::memset(&attr, 0, sizeof attr);
    attr.size = sizeof attr;
    attr.type = PERF_TYPE_HARDWARE;
    attr.config = PERF_COUNT_HW_INSTRUCTIONS;
    attr.disabled = 1;
    attr.exclude_kernel = 1;
    attr.exclude_hv = 1;
    fd_ = int(syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0));
    if (fd_ >= 0) {
      source_ = Kernel;
    } else {
      reason_ = std::string("perf_event_open: ") + std::strerror(errno);
    }
  }
  ~TCostCounter() {
    if (fd_ >= 0) close(fd_);
  }

  // The total of the dump numbered n ("totals: <instructions>").
  double DumpedInstructions(int n) const {
    std::ifstream in(outPrefix_ + "." + std::to_string(n));
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("totals:", 0) == 0) return std::strtod(line.c_str() + 7, nullptr);
    }
    return std::numeric_limits<double>::infinity();
  }

  TSource source_ = None;
  int fd_ = -1;
  int dumps_ = 0;
  std::string reason_, counts_, outPrefix_;
  std::map<std::string, double> counted_;
};

// Call at the start of main: counts instructions under callgrind where the kernel cannot, running
// the bench once more with the extra arguments (a smaller size, where its counts are per unit).
inline void StartCounting(int argc, char** argv, const std::vector<std::string>& extra = {}) {
  TCostCounter::Instance().StartCounting(argc, argv, extra);
}

template <typename Run>
TCost Measure(const std::string& section, Run&& run) {
  return TCostCounter::Instance().Measure(section, run);
}

inline int Rounds(int wanted) { return TCostCounter::Instance().Rounds(wanted); }

// The instruction count of a cost for a report line; empty without a count.
inline std::string Instructions(const TCost& cost) {
  return cost.Counted() ? ", " + std::to_string((long long)cost.instructions) + " instructions" : std::string();
}

// Prints the judged ratio a / b (of the instructions when both are counted, else of the wall times,
// with a note) beside the wall ratio and the goal; answers whether it is met. With atMost false
// the goal is a floor (a / b at least goal).
inline bool CheckRatio(const char* what, const TCost& a, const TCost& b, double goal, bool atMost = true) {
  const bool counted = a.Counted() && b.Counted();
  const double wall = a.seconds / b.seconds;
  const double judged = counted ? a.instructions / b.instructions : wall;
  const bool met = atMost ? judged <= goal : judged >= goal;
  if (counted) {
    std::printf("%-58s instr %7.2f  wall %7.2f  (goal %s %.2f)  %s\n", what, judged, wall, atMost ? "<=" : ">=", goal,
                met ? "met" : "MISSED");
  } else {
    std::printf("%-58s wall %7.2f  (goal %s %.2f, on wall time: no count)  %s\n", what, judged,
                atMost ? "<=" : ">=", goal, met ? "met" : "MISSED");
  }
  return met;
}

// The first line of every bench's verdict.
inline void PrintBasis() { std::printf("goals judged on %s\n", TCostCounter::Instance().Basis().c_str()); }

}  // namespace ov::bench

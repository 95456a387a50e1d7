// The cost of a measured section: its wall time and, where the kernel lets this process count
// them, the instructions the calling thread ran in user space (perf_event_open). Goals are judged
// on instructions, which other work on a busy machine does not change; without a counter (no
// hardware counter in a virtual machine, a kernel that refuses) they fall back to wall time and
// every bench says so.
#pragma once

#include <linux/perf_event.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QElapsedTimer>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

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
};

class TCostCounter {
 public:
  static TCostCounter& Instance() {
    static TCostCounter counter;
    return counter;
  }
  bool Counting() const { return fd_ >= 0; }
  // What the goals are judged on, for the benches' reports.
  std::string Basis() const {
    return Counting() ? "instructions (user space)" : "wall time: no instruction counter (" + reason_ + ")";
  }

  template <typename Run>
  TCost Measure(Run&& run) {
    QElapsedTimer timer;
    if (Counting()) {
      ioctl(fd_, PERF_EVENT_IOC_RESET, 0);
      ioctl(fd_, PERF_EVENT_IOC_ENABLE, 0);
    }
    timer.start();
    run();
    const qint64 nanoseconds = timer.nsecsElapsed();
    TCost cost;
    cost.seconds = double(nanoseconds) / 1e9;
    if (Counting()) {
      ioctl(fd_, PERF_EVENT_IOC_DISABLE, 0);
      long long count = 0;
      if (read(fd_, &count, sizeof count) == sizeof count) cost.instructions = double(count);
    }
    return cost;
  }

  TCostCounter(const TCostCounter&) = delete;
  TCostCounter& operator=(const TCostCounter&) = delete;

 private:
  TCostCounter() {
    perf_event_attr attr;
    std::memset(&attr, 0, sizeof attr);
    attr.size = sizeof attr;
    attr.type = PERF_TYPE_HARDWARE;
    attr.config = PERF_COUNT_HW_INSTRUCTIONS;
    attr.disabled = 1;
    attr.exclude_kernel = 1;
    attr.exclude_hv = 1;
    fd_ = int(syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0));
    if (fd_ < 0) reason_ = std::strerror(errno);
  }
  ~TCostCounter() {
    if (fd_ >= 0) close(fd_);
  }

  int fd_ = -1;
  std::string reason_;
};

template <typename Run>
TCost Measure(Run&& run) {
  return TCostCounter::Instance().Measure(run);
}

// The instruction count of a cost for a report line; empty without a counter.
inline std::string Instructions(const TCost& cost) {
  return TCostCounter::Instance().Counting() ? ", " + std::to_string((long long)cost.instructions) + " instructions"
                                             : std::string();
}

// The ratio a goal is judged on: of the instructions when counted, else of the wall times.
inline double JudgedRatio(const TCost& a, const TCost& b) {
  return TCostCounter::Instance().Counting() ? a.instructions / b.instructions : a.seconds / b.seconds;
}

// Prints the judged ratio a / b beside the wall ratio and the goal; answers whether it is met.
// With atMost false the goal is a floor (a / b at least goal).
inline bool CheckRatio(const char* what, const TCost& a, const TCost& b, double goal, bool atMost = true) {
  const bool counting = TCostCounter::Instance().Counting();
  const double judged = JudgedRatio(a, b);
  const bool met = atMost ? judged <= goal : judged >= goal;
  if (counting) {
    std::printf("%-58s instr %7.2f  wall %7.2f  (goal %s %.2f)  %s\n", what, judged, a.seconds / b.seconds,
                atMost ? "<=" : ">=", goal, met ? "met" : "MISSED");
  } else {
    std::printf("%-58s wall %7.2f  (goal %s %.2f, on wall time)  %s\n", what, judged, atMost ? "<=" : ">=", goal,
                met ? "met" : "MISSED");
  }
  return met;
}

// The first line of every bench's verdict.
inline void PrintBasis() { std::printf("goals judged on %s\n", TCostCounter::Instance().Basis().c_str()); }

}  // namespace ov::bench

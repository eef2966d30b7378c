// The cost of the frame loop's pacing sleep alone: the loop a waiting game
// runs, with nothing composed, presented, polled or mixed. It sleeps as the
// back buffer's compose does after every frame (its own rule) through the
// desktop's clock, and prints the passes per second and the CPU it used, in
// percent of one core. bench/peers.sh prints it beside the idle row: no
// engine that keeps this timing can wait for less.
//
//   kobre_pacing_floor [SECONDS]        (default 5)

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>

#include "graphics/DIB.h"
#include "platform/qt/QtClock.h"

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
  kobre::platform::qt::QtClock clock;
  const uint32_t start = clock.tickCount();
  uint32_t lastComposeEnd = start;
  long passes = 0;
  while (clock.tickCount() - start < static_cast<uint32_t>(seconds * 1000)) {
    const uint32_t now = clock.tickCount();
    const uint32_t elapsed = now - lastComposeEnd;
    lastComposeEnd = now;
    clock.sleep(kobre::DIB::pacingSleepMs(elapsed));
    ++passes;
  }
  const double wall = (clock.tickCount() - start) / 1000.0;
  // The scheduler's nanosecond count, as bench/peers.sh reads the engines';
  // the coarser resource usage where that is not there.
  double cpu = 0;
  if (FILE* f = std::fopen("/proc/self/schedstat", "r")) {
    unsigned long long ns = 0;
    if (std::fscanf(f, "%llu", &ns) == 1) cpu = static_cast<double>(ns) / 1e9;
    std::fclose(f);
  }
  if (cpu == 0) {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
          static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  }
  std::printf("%.0f %.2f\n", passes / wall, cpu / wall * 100);
  return 0;
}

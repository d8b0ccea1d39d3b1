// velmora-synthetic-month PATH [DAYS] [PERIOD_MS]: writes the synthetic
// month (see SyntheticMonth.h) ending at the last midnight UTC into a new
// history file, for trying the history window and tool on a long history.
#include "SyntheticMonth.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) {
    std::fprintf(stderr, "usage: velmora-synthetic-month PATH [DAYS] [PERIOD_MS]\n");
    return 2;
  }
  const int days = argc > 2 ? std::atoi(argv[2]) : 30;
  const std::int64_t period = argc > 3 ? std::atoll(argv[3]) : 1000;
  if (days < 1 || days > 400 || period < 100) {
    std::fprintf(stderr, "velmora-synthetic-month: 1 to 400 days, a period of 100 ms or more\n");
    return 2;
  }
  const std::int64_t now =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  std::string error;
  const history_test::SyntheticMonth m = history_test::writeSyntheticMonth(argv[1], now, period, error, days);
  if (!error.empty()) {
    std::fprintf(stderr, "velmora-synthetic-month: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  std::printf("%llu probes; 5 %% loss on the day from %lld; outage %lld to %lld (ms since 1970 UTC)\n",
              static_cast<unsigned long long>(m.probes), static_cast<long long>(m.lossyDayFromUtcMs),
              static_cast<long long>(m.outageFromUtcMs), static_cast<long long>(m.outageToUtcMs));
  return 0;
}

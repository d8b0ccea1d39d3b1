// Writes batches of probes into a history file as fast as it can and, after
// each commit, prints the last probe number committed, so a test can kill
// it at any moment and know what must be in the file.
//   history_crash_writer PATH WRITER-ID
#include "history/HistoryStore.h"

#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::string writer = argv[2];
  history::StoreResult result;
  std::unique_ptr<history::HistoryStore> store;
  while (!store) store = history::HistoryStore::open(argv[1], history::HistoryStore::Mode::ReadWrite, result);
  std::int64_t next = 1;
  for (;;) {
    std::vector<history::ProbeRecord> batch;
    const int size = 1 + static_cast<int>(next % 37);
    for (int i = 0; i < size; ++i, ++next)
      batch.push_back({next, "writer-" + writer, "10.0.0." + writer, "icmp", next % 5 == 0 ? 11010U : 0U,
                       next % 5 == 0 ? std::nullopt
                                     : std::optional<std::chrono::microseconds>(std::chrono::milliseconds(next % 400))});
    if (store->append(batch)) {
      std::printf("%lld\n", static_cast<long long>(next - 1));
      std::fflush(stdout);
    } else {
      next -= size;  // busy with another writer: the same batch again
    }
  }
}

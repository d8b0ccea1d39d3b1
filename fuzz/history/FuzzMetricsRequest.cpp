// What any local (or, bound wider, remote) client may send the metrics
// endpoint. Beyond not crashing: the verdict is read from the header alone,
// so bytes after a complete header never change it, and the metrics are
// only served for a GET or HEAD of /metrics.
#include "history/MetricsRequest.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using history::MetricsRequest;
  constexpr std::size_t kLargest = 512;  // small, so the fuzzer reaches the limit
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const MetricsRequest judged = history::judgeMetricsRequest(text, kLargest);
  if (judged.answer == MetricsRequest::Answer::NeedMore && text.size() > kLargest) __builtin_trap();
  if (judged.answer == MetricsRequest::Answer::Metrics &&
      !(text.starts_with("GET /metrics") || text.starts_with("HEAD /metrics")))
    __builtin_trap();
  if (judged.answer != MetricsRequest::Answer::NeedMore && judged.answer != MetricsRequest::Answer::TooLarge) {
    const std::string more = std::string(text) + "GET /metrics HTTP/1.1\r\n\r\n";
    const MetricsRequest again = history::judgeMetricsRequest(more, kLargest);
    if (again.answer != judged.answer || again.withBody != judged.withBody) __builtin_trap();
  }
  return 0;
}

#include "history/MetricsRequest.h"

namespace history {

namespace {

// Lines end in CRLF, or in a bare LF, which RFC 9112 (2.2) lets a recipient
// accept: a CR before the LF is not part of the line. True once an empty
// line has ended the header.
bool headerEnded(std::string_view seen) {
  std::size_t lineStart = 0;
  for (std::size_t lf = seen.find('\n'); lf != std::string_view::npos; lf = seen.find('\n', lineStart)) {
    const std::size_t length = lf - lineStart;
    if (length == 0 || (length == 1 && seen[lineStart] == '\r')) return true;
    lineStart = lf + 1;
  }
  return false;
}

std::string_view firstLine(std::string_view seen) {
  std::string_view line = seen.substr(0, seen.find('\n'));
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

}  // namespace

MetricsRequest judgeMetricsRequest(std::string_view buffered, std::size_t largest) {
  MetricsRequest request;
  const std::string_view seen = buffered.substr(0, largest + 1);
  if (!headerEnded(seen)) {
    if (seen.size() > largest) request.answer = MetricsRequest::Answer::TooLarge;
    return request;
  }
  const std::string_view line = firstLine(seen);
  // Exactly three parts, one blank between each.
  const std::size_t first = line.find(' ');
  const std::size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
  if (second == std::string_view::npos || line.find(' ', second + 1) != std::string_view::npos) {
    request.answer = MetricsRequest::Answer::BadRequest;
    return request;
  }
  const std::string_view method = line.substr(0, first);
  const std::string_view target = line.substr(first + 1, second - first - 1);
  const std::string_view version = line.substr(second + 1);
  if (method.empty() || !target.starts_with('/') || (version != "HTTP/1.1" && version != "HTTP/1.0")) {
    request.answer = MetricsRequest::Answer::BadRequest;
    return request;
  }
  if (target.substr(0, target.find('?')) != "/metrics") {
    request.answer = MetricsRequest::Answer::NotFound;
    return request;
  }
  if (method != "GET" && method != "HEAD") {
    request.answer = MetricsRequest::Answer::MethodNotAllowed;
    return request;
  }
  request.answer = MetricsRequest::Answer::Metrics;
  request.withBody = method == "GET";
  return request;
}

}  // namespace history

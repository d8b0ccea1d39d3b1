// What one request to the metrics endpoint asks for, judged from the bytes
// read so far. Plain C++ over bytes, so the rules are tested and fuzzed
// without a socket.
#pragma once

#include <cstddef>
#include <string_view>

namespace history {

struct MetricsRequest {
  enum class Answer {
    NeedMore,          // the header is not complete yet
    TooLarge,          // no end of header within the largest request
    BadRequest,        // not "METHOD /path HTTP/1.x"
    NotFound,          // a path other than /metrics
    MethodNotAllowed,  // /metrics, but neither GET nor HEAD
    Metrics,           // the metrics, with a body for GET and without for HEAD
  };
  Answer answer = Answer::NeedMore;
  bool withBody = true;
};

// buffered: everything the client sent so far (at most largest + 1 bytes are
// looked at; a header that has not ended by then is too large).
MetricsRequest judgeMetricsRequest(std::string_view buffered, std::size_t largest);

}  // namespace history

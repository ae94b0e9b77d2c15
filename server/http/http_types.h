#pragma once
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace pondra::server {

struct HttpRequest {
  std::string method;           // "GET", "PUT", "POST"...
  std::string target;           // path and query, as received
  std::string authorization;    // the Authorization header, if any
  std::string accept_encoding;  // Accept-Encoding: which compressed forms the client reads
  std::string if_none_match;    // If-None-Match: the entity tags of the copies the client holds
  std::string body;
  std::string remote_address;  // the client's IP address, for per-address limits
};

// A body sent in pieces (chunked), for answers too big to build in memory at once. The network
// layer calls the stream for each next piece once the previous one is written; the stream
// answers through the sink, from any thread.
enum class HttpPiece { More, Last, Abort };  // Abort: the answer cannot be finished, drop the connection
using HttpPieceSink = std::function<void(std::string piece, HttpPiece kind)>;
using HttpBodyStream = std::function<void(HttpPieceSink)>;

struct HttpResponse {
  HttpResponse(int status_code = 200, std::string type = "application/json", std::string text = {})
      : status(status_code), content_type(std::move(type)), body(std::move(text)) {}

  int status = 200;
  std::string content_type = "application/json";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;  // extra ones, e.g. Retry-After
  HttpBodyStream stream;                                     // when set, the body is sent from it and `body` is unused
  std::string log_reason;  // a 5xx's cause for the server's log line (never sent); else the body says it
};

using HttpRespond = std::function<void(HttpResponse)>;  // may be called from any thread

}  // namespace pondra::server

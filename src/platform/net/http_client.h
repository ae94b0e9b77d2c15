#pragma once
// Asynchronous HTTP/1.1 requests on a NetLoop, with kept-alive connections reused per host.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "net_loop.h"

namespace pondra::net {

struct HttpResult {
  int status = 0;  // 0 when no answer arrived
  std::string content_type;
  std::string body;
  std::string retry_after;  // the Retry-After header (seconds) of a 429 or 503, if any
  std::string error;        // transport failure; empty when an answer arrived
  bool Ok() const { return error.empty() && status >= 200 && status < 300; }
};

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpClientSettings {
  // A kept-alive connection idle longer than this is closed, never reused: below the server's
  // idle time (pondra-server drops connections silent for 60 s), so the client lets a
  // connection go before the server does.
  int keep_idle_ms = 30 * 1000;
  // The clock the keep time is measured on; empty: the steady clock (tests pass their own).
  std::function<std::chrono::steady_clock::time_point()> now;
};

class HttpClient {
 public:
  explicit HttpClient(NetLoop& loop, HttpClientSettings settings = {});
  ~HttpClient();  // pending callbacks never fire after this
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // `done` fires inside a NetLoop poll. Requests time out after 15 s. A request whose kept
  // connection turns out to be gone (the server closed it meanwhile) is sent again, once, on a
  // new connection.
  void Request(std::string method, std::string url, std::string body, HttpHeaders headers, std::function<void(HttpResult)> done);

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace pondra::net

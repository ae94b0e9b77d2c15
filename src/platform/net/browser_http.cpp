// HTTP requests over the browser's fetch (emscripten/fetch.h). The page asks only the server that
// served it, so no cross-origin rules apply. Answers are queued on the NetLoop and reach `done`
// in its poll; a client destroyed first drops them.
#include <emscripten/fetch.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <set>
#include <string>

#include "browser_net_loop.h"
#include "http_client.h"
#include "url.h"

namespace pondra::net {

// Requests in flight hold only weak references, so destroying the client normally frees this at
// once and late answers find nothing to lock. While a callback runs, the poll holds a strong
// reference, so Impl survives a done that destroys its own client.
struct HttpClient::Impl {
  explicit Impl(NetLoop::Impl& l) : loop(l) {}
  NetLoop::Impl& loop;
  bool alive = true;
};

namespace {

// The match is exact: "get" in lower case is refused as a bad request.
const std::set<std::string> kMethods = {"GET", "HEAD", "POST", "PUT", "DELETE", "PATCH"};

// One request in flight: owned by the browser until it answers.
struct Pending {
  std::weak_ptr<HttpClient::Impl> client;
  std::function<void(HttpResult)> done;
  // Fetch gets a pointer to these bytes, not a copy, so they must stay alive and unmoved until the
  // request has ended.
  std::string body;
  std::vector<std::string> headerText;  // name, value, name, value...
  // The pointers lead into the strings of headerText, which must not change once this is filled.
  std::vector<const char*> headers;     // the same, null-terminated, for fetch
};

// Looks one field up in the raw header text. Only the received name is lowered, so wanted must
// already be in lower case. For "Retry-After: 30" the name becomes "retry-after" and the value,
// after its leading space is removed, is "30". A missing field gives an empty string.
std::string Header(emscripten_fetch_t* fetch, const std::string& wanted) {
  // One more byte than the reported length, for the terminating null that the call writes.
  std::string all(emscripten_fetch_get_response_headers_length(fetch) + 1, '\0');
  emscripten_fetch_get_response_headers(fetch, all.data(), all.size());
  std::size_t start = 0;
  while (start < all.size()) {
    std::size_t end = all.find("\r\n", start);
    if (end == std::string::npos) end = all.size();
    std::string line = all.substr(start, end - start);
    if (auto colon = line.find(':'); colon != std::string::npos) {
      std::string name = line.substr(0, colon);
      std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
      if (name == wanted) {
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(' '));
        return value;
      }
    }
    start = end + 2;
  }
  return "";
}

void Finish(emscripten_fetch_t* fetch, bool transportOk) {
  // Takes back the ownership that Request gave up, so each way out of this function frees the
  // Pending.
  std::unique_ptr<Pending> pending(static_cast<Pending*>(fetch->userData));
  HttpResult result;
  // Fetch also calls onerror for HTTP error statuses. A 404 therefore comes here with transportOk
  // false but status 404, and is passed on as an answer with its body; only status 0 without
  // success counts as a failed connection.
  if (transportOk || fetch->status != 0) {
    result.status = fetch->status;
    result.body.assign(fetch->data, fetch->data + fetch->numBytes);
    result.content_type = Header(fetch, "content-type");
    result.retry_after = Header(fetch, "retry-after");
  } else {
    result.error = "connection failed";
  }
  // Frees the fetch and its data, so the status, body and headers have to be copied out before
  // this.
  emscripten_fetch_close(fetch);
  auto client = pending->client.lock();
  if (!client) return;
  // The client is checked again inside the posted work, because it may be destroyed between the
  // browser's event and the poll that runs this.
  client->loop.Post([weak = pending->client, done = std::move(pending->done), result = std::move(result)]() mutable {
    auto self = weak.lock();
    if (!self || !self->alive) return;
    try {
      done(std::move(result));
    } catch (const std::exception& e) {
      spdlog::error("http callback failed: {}", e.what());
    }
  });
}

void OnSuccess(emscripten_fetch_t* fetch) { Finish(fetch, true); }
void OnError(emscripten_fetch_t* fetch) { Finish(fetch, false); }

}  // namespace

HttpClient::HttpClient(NetLoop& loop, HttpClientSettings /*settings: the browser keeps its own connections*/)
    : impl_(std::make_shared<Impl>(loop.impl())) {}
HttpClient::~HttpClient() { impl_->alive = false; }

void HttpClient::Request(std::string method, std::string url_text, std::string body, HttpHeaders headers,
                         std::function<void(HttpResult)> done) {
  const auto url = ParseUrl(url_text);
  if (!url || url->scheme != "http" || kMethods.count(method) == 0) {
    // Queued like a real answer, so done is called from a poll and not from inside Request.
    impl_->loop.Post([weak = std::weak_ptr(impl_), done = std::move(done)] {
      auto self = weak.lock();
      if (!self || !self->alive) return;
      HttpResult result;
      result.error = "bad request";
      done(std::move(result));
    });
    return;
  }
  auto pending = std::make_unique<Pending>();
  pending->client = impl_;
  pending->done = std::move(done);
  pending->body = std::move(body);
  if (!pending->body.empty()) headers.insert(headers.begin(), {"Content-Type", "application/json"});
  for (auto& [name, value] : headers) {
    pending->headerText.push_back(name);
    pending->headerText.push_back(value);
  }
  // A separate pass, after all the strings are in place: growing headerText can move the strings
  // and leave earlier c_str pointers dangling.
  for (const auto& text : pending->headerText) pending->headers.push_back(text.c_str());
  // The null entry is how fetch finds the end of the list, as no count is passed.
  pending->headers.push_back(nullptr);

  emscripten_fetch_attr_t attr;
  emscripten_fetch_attr_init(&attr);
  std::snprintf(attr.requestMethod, sizeof attr.requestMethod, "%s", method.c_str());
  attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
  attr.timeoutMSecs = 15000;
  attr.requestHeaders = pending->headers.data();
  if (!pending->body.empty()) {
    attr.requestData = pending->body.data();
    attr.requestDataSize = pending->body.size();
  }
  attr.onsuccess = OnSuccess;
  attr.onerror = OnError;
  // Ownership goes to the request here, and Finish reclaims it through userData. This comes after
  // the last use of pending, which is null from now on.
  attr.userData = pending.release();
  emscripten_fetch(&attr, url_text.c_str());
}

}  // namespace pondra::net

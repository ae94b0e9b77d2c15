#pragma once
// Every plain-HTTP endpoint of the server: records, login, "/me", pictures, remote
// configuration, health, metrics and the status page. Knows nothing of sockets; the network layer hands it
// parsed requests and sends back what it answers.
#include <functional>
#include <map>
#include <mutex>

#include "config/server_settings.h"
#include "http/http_types.h"
#include "http/static_files.h"
#include "http/status_page.h"
#include "identity/identity_store.h"
#include "identity/picture_cache.h"
#include "metrics/metric_sample.h"
#include "metrics/server_metrics.h"
#include "records/store.h"
#include "rooms/room_service.h"
#include "util/keyed_rate_limiter.h"
#include "util/log_throttle.h"

namespace pondra::server {

class HttpRouter {
 public:
  using Offload = std::function<void(std::function<void()>)>;  // runs slow work off the I/O threads
  // The same, taking the work of each key (a client address) in turns with the other keys'.
  using FairOffload = std::function<void(const std::string& key, std::function<void()>)>;

  // `logins` takes logins (password hashing), by client address in turns, so that a few
  // addresses cannot make everyone else's login wait behind all of theirs; `identity_writes`
  // guest claims and logouts, so that they never wait behind queued logins; `reads` pictures and collection pages;
  // `record_reads` single records, the top rows and token checks the cache could not answer;
  // so a flood of one never queues the others.
  HttpRouter(const ServerSettings& settings, Store& records, IdentityStore& identity, RoomService& rooms, ServerMetrics& metrics,
             FairOffload logins, Offload identity_writes, Offload reads, Offload record_reads);

  void Handle(const HttpRequest& request, HttpRespond respond);

 private:
  void GetRecord(const std::string& segment, HttpRespond& respond);
  void Collection(const HttpRequest& request, HttpRespond& respond);
  void StreamCollection(RecordPage first_page, HttpRespond respond);
  void TopRows(const std::string& query, HttpRespond& respond);
  void PutRecord(const std::string& segment, const HttpRequest& request, const std::string& query, HttpRespond& respond);
  void Login(const HttpRequest& request, HttpRespond& respond);
  void ClaimGuest(const HttpRequest& request, HttpRespond& respond);
  void Me(const HttpRequest& request, const std::string& query, HttpRespond& respond);
  void Logout(const HttpRequest& request, const std::string& query, HttpRespond& respond);
  // The player a token names, off the I/O threads; when there is none it has answered already
  // (503 when the database cannot check the token, 401 when it names nobody).
  std::optional<Principal> SignedInPlayer(const std::string& token, const HttpRespond& respond);
  void Picture(const std::string& id_segment, const std::string& query, HttpRespond& respond);
  std::vector<MetricSample> Samples();  // every figure of /metrics, which /status shows a choice of
  std::string MetricsText();
  void NoteLimit(const char* what, const std::string& address);  // a rate-limited log line
  // The error line of a 5xx answer: path (never the query, which may hold a token) and cause, at
  // most one a second per route, saying how many it folds in.
  void NoteServerError(const std::string& method, const std::string& path, const HttpResponse& response);

  const ServerSettings& settings_;
  Store& records_;
  IdentityStore& identity_;
  RoomService& rooms_;
  ServerMetrics& metrics_;
  FairOffload logins_;
  Offload identity_writes_;
  Offload reads_;
  Offload record_reads_;
  KeyedRateLimiter failed_logins_by_name_;
  KeyedRateLimiter failed_logins_by_address_;
  KeyedRateLimiter logins_by_name_;
  KeyedRateLimiter logins_by_address_;
  KeyedRateLimiter creations_by_address_;
  KeyedRateLimiter collection_reads_by_address_;
  LogThrottle limit_log_;
  std::mutex server_error_mutex_;
  std::map<std::string, LogThrottle> server_error_logs_;  // by method and route
  LogThrottle other_server_errors_log_;
  PictureCache pictures_;
  StaticFiles web_files_;
  StatusPage status_;
};

// The bearer token of a request: the Authorization header ("Bearer X") or the query's auth=X.
std::string BearerToken(const std::string& authorization, const std::string& query);
// A picture side from its query text: digits clamped to the picture limits; 50 when absent or
// not a number.
int PictureSide(const std::string& text);
// The value of `name` in a query string ("g&width=128&height=128"); empty when absent.
std::string QueryValue(const std::string& query, const std::string& name);
// Whether the query names `name` at all ("g" in "g&width=128").
bool QueryHas(const std::string& query, const std::string& name);

}  // namespace pondra::server

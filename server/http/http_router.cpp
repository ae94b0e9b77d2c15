#include "http/http_router.h"

#include <sodium.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <vector>

#include "identity/avatar_png.h"
#include "records/user_record.h"

namespace pondra::server {
namespace {

using nlohmann::json;

HttpResponse Json(int status, std::string body) { return HttpResponse{status, "application/json", std::move(body)}; }
HttpResponse Error(int status, const std::string& message) { return Json(status, json{{"error", message}}.dump()); }

std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t start = 1;  // paths start with '/'
  while (start <= path.size()) {
    const std::size_t end = path.find('/', start);
    parts.push_back(path.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return parts;
}

bool EndsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Reads a small JSON object body with string members; false when it is not one.
bool ReadStringMembers(const std::string& body, std::initializer_list<std::pair<const char*, std::string*>> members) {
  if (body.size() > 4096) return false;
  const json object = json::parse(body, nullptr, false);
  if (object.is_discarded() || !object.is_object()) return false;
  for (const auto& [key, out] : members) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return false;
    *out = it->get<std::string>();
  }
  return true;
}

}  // namespace

std::string BearerToken(const std::string& authorization, const std::string& query) {
  static const std::string kPrefix = "Bearer ";
  if (authorization.compare(0, kPrefix.size(), kPrefix) == 0) return authorization.substr(kPrefix.size());
  return QueryValue(query, "auth");
}

std::string QueryValue(const std::string& query, const std::string& name) {
  std::size_t start = 0;
  while (start <= query.size()) {
    std::size_t end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    const std::string pair = query.substr(start, end - start);
    const std::size_t eq = pair.find('=');
    if (eq != std::string::npos && pair.compare(0, eq, name) == 0 && eq == name.size()) {
      return PercentDecode(pair.substr(eq + 1)).value_or(std::string());
    }
    start = end + 1;
  }
  return {};
}

HttpRouter::HttpRouter(const ServerSettings& settings, RecordStore& records, IdentityStore& identity,
                       RoomService& rooms, ServerMetrics& metrics, Offload offload)
    : settings_(settings), records_(records), identity_(identity), rooms_(rooms), metrics_(metrics),
      offload_(std::move(offload)) {}

void HttpRouter::Handle(const HttpRequest& request, HttpRespond respond_raw) {
  Bump(metrics_.http_requests);
  HttpRespond respond = [this, respond_raw = std::move(respond_raw)](HttpResponse response) {
    if (response.status >= 500) {
      Bump(metrics_.http_server_errors);
    } else if (response.status >= 400) {
      Bump(metrics_.http_client_errors);
    }
    respond_raw(std::move(response));
  };
  const std::size_t question = request.target.find('?');
  const std::string path = request.target.substr(0, question);
  const std::string query = question == std::string::npos ? std::string() : request.target.substr(question + 1);
  if (path.empty() || path[0] != '/') return respond(Error(400, "bad target"));
  const auto parts = SplitPath(path);
  const std::string& m = request.method;
  auto only = [&](const char* method) {
    if (m == method) return true;
    respond(Error(405, "method not allowed"));
    return false;
  };

  if (path == "/healthz") {
    if (only("GET")) respond({200, "text/plain; charset=utf-8", "ok\n"});
  } else if (path == "/metrics") {
    if (only("GET")) respond({200, "text/plain; version=0.0.4; charset=utf-8", MetricsText()});
  } else if (path == "/config.json") {
    if (only("GET")) respond(Json(200, json{{"Version", settings_.config_version}}.dump()));
  } else if (path == "/users.json") {
    if (only("GET")) respond(Json(200, records_.CollectionJson()));
  } else if (parts.size() == 2 && parts[0] == "users" && EndsWith(parts[1], ".json")) {
    const std::string segment = parts[1].substr(0, parts[1].size() - 5);
    if (m == "GET") {
      GetRecord(segment, respond);
    } else if (m == "PUT") {
      PutRecord(segment, request, query, respond);
    } else {
      respond(Error(405, "method not allowed"));
    }
  } else if (path == "/auth/login") {
    if (only("POST")) Login(request, respond);
  } else if (path == "/auth/guest") {
    if (only("POST")) ClaimGuest(request, respond);
  } else if (path == "/me") {
    if (only("GET")) Me(request, query, respond);
  } else if (parts.size() == 2 && parts[1] == "picture") {
    if (only("GET")) Picture(parts[0], query, respond);
  } else {
    respond(Error(404, "not found"));
  }
}

void HttpRouter::GetRecord(const std::string& segment, HttpRespond& respond) {
  const auto key = DecodeRecordKey(segment);
  if (!key) return respond(Error(400, "bad record key"));
  respond(Json(200, records_.Get(*key).value_or("null")));
}

void HttpRouter::PutRecord(const std::string& segment, const HttpRequest& request, const std::string& query,
                           HttpRespond& respond) {
  const auto key = DecodeRecordKey(segment);
  if (!key) return respond(Error(400, "bad record key"));
  const auto principal = identity_.Authenticate(BearerToken(request.authorization, query));
  if (!principal) return respond(Error(401, "a bearer token is required"));
  if (principal->key != *key) return respond(Error(403, "only the owner may write this record"));
  auto parsed = ParseRecordBody(request.body);
  if (!parsed.record) return respond(Error(400, parsed.error));
  std::string body = SerializeRecord(*parsed.record);
  records_.Put(*key, body, [this, body, respond](bool ok) {
    if (ok) {
      Bump(metrics_.record_puts);
      respond(Json(200, body));
    } else {
      Bump(metrics_.record_put_failures);
      respond(Error(503, "record not stored"));
    }
  });
}

void HttpRouter::Login(const HttpRequest& request, HttpRespond& respond) {
  std::string name, password;
  if (!ReadStringMembers(request.body, {{"name", &name}, {"password", &password}})) {
    return respond(Error(400, "body must be {\"name\":...,\"password\":...}"));
  }
  offload_([this, name = std::move(name), password = std::move(password), respond]() mutable {
    const LoginResult result = identity_.Login(name, password);
    sodium_memzero(password.data(), password.size());  // the plain password lives no longer than needed
    switch (result.outcome) {
      case LoginOutcome::Ok:
        Bump(metrics_.logins);
        respond(Json(200, json{{"id", result.user_id}, {"name", result.name}, {"token", result.token}}.dump()));
        break;
      case LoginOutcome::WrongPassword:
        respond(Error(401, "wrong name or password"));
        break;
      case LoginOutcome::BadInput:
        respond(Error(400, "name must be 1 to 64 characters and the password 1 to 1024 bytes"));
        break;
      case LoginOutcome::Failed:
        respond(Error(500, "login failed"));
        break;
    }
  });
}

void HttpRouter::ClaimGuest(const HttpRequest& request, HttpRespond& respond) {
  std::string device;
  if (!ReadStringMembers(request.body, {{"device", &device}})) return respond(Error(400, "body must be {\"device\":...}"));
  const ClaimResult result = identity_.ClaimDevice(device);
  switch (result.outcome) {
    case ClaimOutcome::Ok:
      return respond(Json(200, json{{"id", device}, {"token", result.token}}.dump()));
    case ClaimOutcome::AlreadyClaimed:
      return respond(Error(409, "device already claimed"));
    case ClaimOutcome::BadInput:
      return respond(Error(400, "bad device identifier"));
    case ClaimOutcome::Failed:
      return respond(Error(500, "claim failed"));
  }
}

void HttpRouter::Me(const HttpRequest& request, const std::string& query, HttpRespond& respond) {
  const auto principal = identity_.Authenticate(BearerToken(request.authorization, query));
  if (!principal) return respond(Error(401, "a bearer token is required"));
  if (!principal->is_account) return respond(Error(403, "a guest token has no profile"));
  respond(Json(200, json{{"id", principal->key}, {"name", principal->name}}.dump()));
}

void HttpRouter::Picture(const std::string& id_segment, const std::string& query, HttpRespond& respond) {
  const auto id = PercentDecode(id_segment);
  if (!id || id->empty() || id->size() > 128) return respond(Error(400, "bad id"));
  auto side = [&](const char* name) {
    const std::string text = QueryValue(query, name);
    if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos) return 50;
    return std::stoi(text);
  };
  const auto png = DrawAvatarPng(*id, side("width"), side("height"));
  respond({200, "image/png", std::string(png.begin(), png.end())});
}

std::string HttpRouter::MetricsText() {
  const RoomServiceCounts rooms = rooms_.Counts();
  std::ostringstream out;
  auto metric = [&](const char* name, const char* type, const char* help, auto value) {
    out << "# HELP " << name << ' ' << help << "\n# TYPE " << name << ' ' << type << '\n' << name << ' ' << value << '\n';
  };
  auto load = [](const auto& atomic) { return atomic.load(std::memory_order_relaxed); };
  metric("pondra_connections_open", "gauge", "Open TCP connections.", load(metrics_.connections_open));
  metric("pondra_connections_total", "counter", "Accepted TCP connections.", load(metrics_.connections_total));
  metric("pondra_connections_refused_total", "counter", "Connections refused by the per-address limit.",
         load(metrics_.connections_refused));
  metric("pondra_room_sessions_open", "gauge", "Open room-service WebSocket sessions.", load(metrics_.room_sessions_open));
  metric("pondra_rooms", "gauge", "Rooms alive.", rooms.rooms);
  metric("pondra_members_active", "gauge", "Active room members.", rooms.active_members);
  metric("pondra_members_inactive", "gauge", "Inactive room members keeping a seat.", rooms.inactive_members);
  metric("pondra_cached_events", "gauge", "Events held in room caches.", rooms.cached_events);
  metric("pondra_cached_event_bytes", "gauge", "Bytes of the events held in room caches.", rooms.cached_bytes);
  metric("pondra_frames_in_total", "counter", "WebSocket frames received.", load(metrics_.frames_in));
  metric("pondra_frames_out_total", "counter", "WebSocket frames sent.", load(metrics_.frames_out));
  metric("pondra_events_in_total", "counter", "Room events raised.", load(metrics_.events_in));
  metric("pondra_events_out_total", "counter", "Room events delivered to members.", load(metrics_.events_out));
  metric("pondra_protocol_errors_total", "counter", "Malformed or refused room-protocol frames.",
         load(metrics_.protocol_errors));
  metric("pondra_rate_limited_closes_total", "counter", "Connections closed for sending too fast.",
         load(metrics_.rate_limited_closes));
  metric("pondra_slow_reader_closes_total", "counter", "Room connections closed as too slow a reader.",
         load(metrics_.slow_reader_closes));
  metric("pondra_queued_report_bytes", "gauge", "Bytes of reports waiting in room connections' write queues.",
         load(metrics_.queued_report_bytes));
  metric("pondra_accept_errors_total", "counter", "Failed accepts (out of descriptors, say).",
         load(metrics_.accept_errors));
  metric("pondra_connections_shed_total", "counter", "Connections closed at once to keep descriptors in reserve.",
         load(metrics_.connections_shed));
  metric("pondra_http_requests_total", "counter", "HTTP requests.", load(metrics_.http_requests));
  metric("pondra_http_client_errors_total", "counter", "HTTP answers 4xx.", load(metrics_.http_client_errors));
  metric("pondra_http_server_errors_total", "counter", "HTTP answers 5xx.", load(metrics_.http_server_errors));
  metric("pondra_records", "gauge", "Stored user records.", records_.Count());
  metric("pondra_record_puts_total", "counter", "Committed record writes.", load(metrics_.record_puts));
  metric("pondra_record_put_failures_total", "counter", "Record writes that failed to commit.",
         load(metrics_.record_put_failures));
  metric("pondra_logins_total", "counter", "Successful account logins.", load(metrics_.logins));
  return out.str();
}

}  // namespace pondra::server

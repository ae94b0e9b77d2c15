#include "http/http_router.h"

#include <sodium.h>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>
#include <sstream>
#include <vector>

#include "identity/avatar_png.h"
#include "records/user_record.h"

namespace pondra::server {
namespace {

using nlohmann::json;

// `body` must already be JSON text; it is sent as it stands, with no quoting or escaping.
HttpResponse Json(int status, std::string body) { return HttpResponse{status, "application/json", std::move(body)}; }
// Goes through the JSON library so that quotes inside a message, as in the orderBy and login
// errors, come out escaped.
HttpResponse Error(int status, const std::string& message) { return Json(status, json{{"error", message}}.dump()); }

// A 503: the database (or another part the server needs) cannot answer now; `why` goes to the
// log line of the answer, not to the client.
HttpResponse Unavailable(const std::string& message, const std::string& why) {
  HttpResponse response = Error(503, message);
  response.log_reason = why.empty() ? message : message + ": " + why;
  return response;
}

// 429 with the wait in seconds, as the Retry-After header and in the body.
HttpResponse TooMany(const std::string& message, int64_t retry_after_ms) {
  // Computed once, so the header and the body cannot disagree about the wait.
  const int64_t seconds = RetryAfterSeconds(retry_after_ms);
  HttpResponse response = Json(429, json{{"error", message}, {"retry_after", seconds}}.dump());
  response.headers.emplace_back("Retry-After", std::to_string(seconds));
  return response;
}

int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Copies the bytes into the response, so a picture held by the cache is left untouched. max-age
// counts seconds: 86400 is one day.
HttpResponse Png(const std::string& bytes) {
  HttpResponse response(200, "image/png", bytes);
  response.headers.emplace_back("Cache-Control", "max-age=86400");  // an id's picture never changes
  return response;
}

// "/first/second" (either may be empty) as its two segments; false for any other count of them.
// Views into `path`, so a record's GET builds no list of strings.
bool TwoSegments(std::string_view path, std::string_view& first, std::string_view& second) {
  // The path must not be empty, or substr(1) throws; Handle has refused such paths before it calls
  // this. For "/users/a.json" the rest is "users/a.json", the slash is at 5, and the segments are
  // "users" and "a.json". "/me" has no second slash and "/a/b/c" has one too many, so both give
  // false.
  const std::string_view rest = path.substr(1);  // paths start with '/'
  const std::size_t slash = rest.find('/');
  if (slash == std::string_view::npos || rest.find('/', slash + 1) != std::string_view::npos) return false;
  first = rest.substr(0, slash);
  second = rest.substr(slash + 1);
  return true;
}

// The size test comes first because the subtraction would wrap round for a text shorter than the
// suffix.
bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Reads a small JSON object body with string members; false when it is not one.
bool ReadStringMembers(const std::string& body, std::initializer_list<std::pair<const char*, std::string*>> members) {
  // Bounds the work of parsing, as this runs on the thread that called Handle. The size is that of
  // the whole body, not of one member.
  if (body.size() > 4096) return false;
  // The last argument turns exceptions off: malformed text comes back as a discarded value, which
  // the next line refuses.
  const json object = json::parse(body, nullptr, false);
  if (object.is_discarded() || !object.is_object()) return false;
  // Members not asked for are ignored. On false, the outputs before the missing or non-string
  // member are already filled, so a caller must not use any of them.
  for (const auto& [key, out] : members) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return false;
    *out = it->get<std::string>();
  }
  return true;
}

}  // namespace

// The header wins over the query when it has the prefix, even if nothing follows it. compare()
// clamps to the header's length, so a short or empty header simply fails to match. The result is
// empty when neither place holds a token.
std::string BearerToken(const std::string& authorization, const std::string& query) {
  static const std::string kPrefix = "Bearer ";
  if (authorization.compare(0, kPrefix.size(), kPrefix) == 0) return authorization.substr(kPrefix.size());
  return QueryValue(query, "auth");
}

// The first pair with the name wins, and only the value is percent-decoded, not the name. A pair
// without '=' is skipped, so "g" in "g&width=128" has no value here; QueryHas is the way to ask
// for it. An empty result can mean absent, empty or badly escaped.
std::string QueryValue(const std::string& query, const std::string& name) {
  std::size_t start = 0;
  // `<=` lets an empty query make one harmless pass. The loop ends because the last pair sets end
  // to the size, and start then becomes one more than that.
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

bool QueryHas(const std::string& query, const std::string& name) {
  std::size_t start = 0;
  while (start <= query.size()) {
    std::size_t end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    // The '=' found may belong to a later pair, so it is cut off at this pair's end. In
    // "g&width=128", '=' is at 7 but the first pair ends at 1, so the name compared is "g".
    const std::size_t eq = std::min(query.find('=', start), end);
    if (query.compare(start, eq - start, name) == 0 && eq - start == name.size()) return true;
    start = end + 1;
  }
  return false;
}

int PictureSide(const std::string& text) {
  // Letting only digits through means a sign, a space or a decimal point also gives 50, and stoi
  // below always has a number to read.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return 50;
  // For "00128" the first other digit is at 2, leaving 3 digits. For "000" there is none, so min()
  // turns npos into the size and leaves 0 digits; stoi then gives 0, which is clamped up to the
  // smallest side.
  const std::size_t digits = text.size() - std::min(text.find_first_not_of('0'), text.size());  // without leading zeros
  // This also keeps stoi in range: a long run of digits would make it throw.
  if (digits > 4) return kMaxAvatarSide;  // five digits are beyond the largest side already
  return std::clamp(std::stoi(text), kMinAvatarSide, kMaxAvatarSide);
}

HttpRouter::HttpRouter(const ServerSettings& settings, Store& records, IdentityStore& identity, RoomService& rooms,
                       ServerMetrics& metrics, FairOffload logins, Offload identity_writes, Offload reads, Offload record_reads)
    : settings_(settings),
      records_(records),
      identity_(identity),
      rooms_(rooms),
      metrics_(metrics),
      logins_(std::move(logins)),
      identity_writes_(std::move(identity_writes)),
      reads_(std::move(reads)),
      record_reads_(std::move(record_reads)),
      failed_logins_by_name_(settings.identity.failed_logins_per_name, settings.identity.failed_login_window_s * 1000LL),
      failed_logins_by_address_(settings.identity.failed_logins_per_address, settings.identity.failed_login_window_s * 1000LL),
      logins_by_name_(settings.identity.logins_per_name, settings.identity.login_window_s * 1000LL),
      logins_by_address_(settings.identity.logins_per_address, settings.identity.login_window_s * 1000LL),
      creations_by_address_(settings.identity.creations_per_address, settings.identity.creation_window_s * 1000LL),
      collection_reads_by_address_(settings.http.collection_reads_per_address, settings.http.collection_window_s * 1000LL),
      pictures_(settings.http.picture_cache_bytes),
      web_files_(settings.web_root),
      status_(settings.cluster.node_id) {}

void HttpRouter::Handle(const HttpRequest& request, HttpRespond respond_raw) {
  Bump(metrics_.http_requests);
  const std::size_t question = request.target.find('?');
  const std::string_view path = std::string_view(request.target).substr(0, question);
  const std::string query = question == std::string::npos ? std::string() : request.target.substr(question + 1);
  HttpRespond respond = [this, respond_raw = std::move(respond_raw), method = request.method,
                         path = std::string(path)](HttpResponse response) {
    if (response.status >= 500) {
      Bump(metrics_.http_server_errors);
      NoteServerError(method, path, response);
    } else if (response.status >= 400) {
      Bump(metrics_.http_client_errors);
      if (response.status == 429) Bump(metrics_.http_rate_limited);
    }
    respond_raw(std::move(response));
  };
  if (path.empty() || path[0] != '/') return respond(Error(400, "bad target"));
  std::string_view first, second;
  const bool two_segments = TwoSegments(path, first, second);
  const std::string& m = request.method;
  auto only = [&](const char* method) {
    if (m == method) return true;
    respond(Error(405, "method not allowed"));
    return false;
  };

  // A database that cannot answer (the store throws) is a 503, never a crash of the I/O thread.
  try {
    if (path == "/healthz") {
      if (only("GET")) respond({200, "text/plain; charset=utf-8", "ok\n"});
    } else if (path == "/metrics") {
      if (only("GET")) respond({200, "text/plain; version=0.0.4; charset=utf-8", MetricsText()});
    } else if (path == "/status") {
      if (!only("GET")) return;
      HttpResponse page(200, "text/html; charset=utf-8", status_.Html(Samples()));
      page.headers = {{"Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'"},
                      {"Cache-Control", "no-store"}};
      respond(std::move(page));
    } else if (path == "/config.json") {
      if (only("GET")) respond(Json(200, json{{"Version", settings_.config_version}}.dump()));
    } else if (path == "/users.json") {
      if (!only("GET")) return;
      if (QueryHas(query, "orderBy") || QueryHas(query, "limitToLast")) return TopRows(query, respond);
      Collection(request, respond);
    } else if (two_segments && first == "users" && EndsWith(second, ".json")) {
      const std::string segment(second.substr(0, second.size() - 5));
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
    } else if (path == "/auth/logout") {
      if (only("POST")) Logout(request, query, respond);
    } else if (path == "/me") {
      if (only("GET")) Me(request, query, respond);
    } else if (two_segments && second == "picture") {
      if (only("GET")) Picture(std::string(first), query, respond);
    } else if (!settings_.web_root.empty() && (path == kWebPrefix || path.rfind(std::string(kWebPrefix) + "/", 0) == 0)) {
      if (m != "HEAD" && !only("GET")) return;
      reads_([this, path = std::string(path), encoding = request.accept_encoding, tags = request.if_none_match, respond] {
        respond(web_files_.Serve(path, encoding, tags));
      });
    } else {
      respond(Error(404, "not found"));
    }
  } catch (const std::exception& e) {
    respond(Unavailable("records cannot be read", e.what()));
  }
}

void HttpRouter::GetRecord(const std::string& segment, HttpRespond& respond) {
  const auto key = DecodeRecordKey(segment);
  if (!key) return respond(Error(400, "bad record key"));
  // On a record-read thread: a page that is not in memory would make an I/O thread, and every
  // room connection it serves, wait for the disk.
  record_reads_([this, key = std::move(*key), respond] {
    try {
      std::string record = records_.Get(key).value_or("null");
      Bump(metrics_.record_reads);  // before the answer, so a reader of /status sees its own read
      respond(Json(200, std::move(record)));
    } catch (const std::exception& e) {
      respond(Unavailable("records cannot be read", e.what()));
    }
  });
}

void HttpRouter::Collection(const HttpRequest& request, HttpRespond& respond) {
  int64_t wait_ms = 0;
  if (!collection_reads_by_address_.TryTake(request.remote_address, SteadyMs(), &wait_ms)) {
    return respond(TooMany("the whole collection is read at most " + std::to_string(settings_.http.collection_reads_per_address) +
                               " times per " + std::to_string(settings_.http.collection_window_s) + " s per address",
                           wait_ms));
  }
  reads_([this, respond] {
    try {
      auto first = records_.CollectionPage("", std::max<std::size_t>(1, settings_.http.collection_page_rows));
      Bump(metrics_.record_reads);
      if (first.rows == 0) return respond(Json(200, "null"));
      StreamCollection(std::move(first), respond);
    } catch (const std::exception& e) {
      respond(Unavailable("records cannot be read", e.what()));
    }
  });
}

// Streams {"key":record,...} a page at a time: the next page is read (off the I/O threads) only
// once the previous one is written, so a request holds one page however big the collection,
// and a slow reader slows only itself.
void HttpRouter::StreamCollection(RecordPage first_page, HttpRespond respond) {
  // The page read ahead, sent with the next piece; never empty.
  auto pending = std::make_shared<RecordPage>(std::move(first_page));
  // Shared pointers, because the stream is called once per piece and the state has to carry over
  // between calls; copies of the std::function also share it.
  auto first = std::make_shared<bool>(true);
  HttpResponse response = Json(200, "");
  response.stream = [this, pending, first](HttpPieceSink sink) {
    reads_([this, pending, first, sink = std::move(sink)] {
      try {
        std::string piece = std::move(pending->members);
        // `members` holds the "key":record pairs without outer braces, so the first piece opens
        // the object and each later one starts with the comma that joins it to the one before.
        piece.insert(0, 1, *first ? '{' : ',');
        *first = false;
        // Reading one page ahead tells whether this piece is the last. With 2 rows a page and 3
        // records, the first piece holds 2 and reads ahead 1; the second holds 1 and, as 1 is less
        // than 2, ends without another read. With 4 records the second page is full, so a further
        // read is needed to find nothing left.
        const std::size_t page_rows = std::max<std::size_t>(1, settings_.http.collection_page_rows);
        *pending = pending->rows >= page_rows ? records_.CollectionPage(pending->last_key, page_rows) : RecordPage{};
        // `pending` must be settled before the sink is called: the sink may lead to the next call
        // of the stream on another thread, which uses the same page.
        if (pending->rows == 0) {
          sink(piece + '}', HttpPiece::Last);
        } else {
          sink(std::move(piece), HttpPiece::More);
        }
      } catch (const std::exception& e) {
        // The 200 has already gone out, so NoteStoreError, whose text says 503, does not fit.
        // Abort drops the connection, so that the client cannot take a cut-off object for a whole
        // one.
        spdlog::error("reading the record collection failed mid-answer: {}", e.what());
        sink(std::string(), HttpPiece::Abort);
      }
    });
  };
  respond(std::move(response));
}

// orderBy="TotalWinningHands"&limitToLast=N[&LoginType="FB"]: the leaderboard's rows, from an
// index. Values may come quoted (as JSON strings) or bare.
void HttpRouter::TopRows(const std::string& query, HttpRespond& respond) {
  auto unquoted = [](std::string value) {
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    return value;
  };
  if (unquoted(QueryValue(query, "orderBy")) != "TotalWinningHands") {
    return respond(Error(400, "orderBy must be \"TotalWinningHands\""));
  }
  const std::string limit_text = QueryValue(query, "limitToLast");
  const std::size_t max_rows = std::clamp<std::size_t>(settings_.http.top_rows_max, 1, 10000);
  if (limit_text.empty() || limit_text.size() > 6 || limit_text.find_first_not_of("0123456789") != std::string::npos ||
      std::stoul(limit_text) < 1 || std::stoul(limit_text) > max_rows) {
    return respond(Error(400, "limitToLast must be 1 to " + std::to_string(max_rows)));
  }
  TopRowsQuery top;
  top.limit = std::stoul(limit_text);
  if (QueryHas(query, "LoginType")) top.login_type = unquoted(QueryValue(query, "LoginType"));
  record_reads_([this, top, respond] {
    try {
      const RecordPage page = records_.TopRows(top);
      Bump(metrics_.record_reads);
      respond(Json(200, page.rows ? "{" + page.members + "}" : "null"));
    } catch (const std::exception& e) {
      respond(Unavailable("records cannot be read", e.what()));
    }
  });
}

void HttpRouter::PutRecord(const std::string& segment, const HttpRequest& request, const std::string& query,
                           HttpRespond& respond) {
  const auto key = DecodeRecordKey(segment);
  if (!key) return respond(Error(400, "bad record key"));
  auto put = [this, key = *key, parsed = ParseRecordBody(request.body), respond](const std::optional<Principal>& writer) {
    if (!writer) return respond(Error(401, "a bearer token is required"));
    if (writer->key != key) return respond(Error(403, "only the owner may write this record"));
    if (!parsed.record) return respond(Error(400, parsed.error));
    std::string body = SerializeRecord(*parsed.record);
    records_.Put(key, body, [this, body, respond](bool ok) {
      if (ok) {
        Bump(metrics_.record_puts);
        respond(Json(200, body));
      } else {
        Bump(metrics_.record_put_failures);
        respond(Unavailable("record not stored", "its commit failed (the commit's own line says why)"));
      }
    });
  };
  std::string token = BearerToken(request.authorization, query);
  // A token checked a moment ago is answered from memory; any other is a database read, which
  // runs off the I/O threads.
  if (auto cached = identity_.AuthenticateCached(token)) return put(cached);
  record_reads_([this, token = std::move(token), put = std::move(put), respond] {
    std::optional<Principal> writer;
    try {
      writer = identity_.Authenticate(token);
    } catch (const std::exception& e) {
      return respond(Unavailable("record not stored", std::string("the writer's token cannot be checked: ") + e.what()));
    }
    put(writer);
  });
}

void HttpRouter::Login(const HttpRequest& request, HttpRespond& respond) {
  std::string name, password;
  if (!ReadStringMembers(request.body, {{"name", &name}, {"password", &password}})) {
    return respond(Error(400, "body must be {\"name\":...,\"password\":...}"));
  }
  name = TrimmedAccountName(name);  // the limits count the name as the account is kept
  // A failure is counted before the password is checked, so parallel guesses cannot slip past
  // the limit; anything but a wrong password gives the counts back.
  const std::string& address = request.remote_address;
  const int64_t now = SteadyMs();
  int64_t wait_ms = 0;
  if (!failed_logins_by_name_.TryTake(name, now, &wait_ms)) {
    NoteLimit("failed logins per name", address);
    return respond(TooMany("too many failed logins for this name", wait_ms));
  }
  if (!failed_logins_by_address_.TryTake(address, now, &wait_ms)) {
    failed_logins_by_name_.Refund(name, now);
    NoteLimit("failed logins per address", address);
    return respond(TooMany("too many failed logins from this address", wait_ms));
  }
  // Every login costs a password hash, the right password's too: counted over time, so that a
  // few addresses cannot keep the hashing threads busy.
  const bool name_allowed = logins_by_name_.TryTake(name, now, &wait_ms);
  if (!name_allowed || !logins_by_address_.TryTake(address, now, &wait_ms)) {
    if (name_allowed) logins_by_name_.Refund(name, now);
    failed_logins_by_name_.Refund(name, now);
    failed_logins_by_address_.Refund(address, now);
    NoteLimit(name_allowed ? "logins per address" : "logins per name", address);
    return respond(TooMany(name_allowed ? "too many logins from this address" : "too many logins for this name", wait_ms));
  }
  logins_(address, [this, name = std::move(name), password = std::move(password), address, respond]() mutable {
    int64_t creation_wait_ms = 0;
    const LoginResult result =
        identity_.Login(name, password, [&] { return creations_by_address_.TryTake(address, SteadyMs(), &creation_wait_ms); });
    sodium_memzero(password.data(), password.size());  // the plain password lives no longer than needed
    if (result.outcome != LoginOutcome::WrongPassword) {
      failed_logins_by_name_.Refund(name, SteadyMs());
      failed_logins_by_address_.Refund(address, SteadyMs());
    }
    // Only a password checked or set counts as a login.
    if (result.outcome != LoginOutcome::Ok && result.outcome != LoginOutcome::WrongPassword) {
      logins_by_name_.Refund(name, SteadyMs());
      logins_by_address_.Refund(address, SteadyMs());
    }
    switch (result.outcome) {
      case LoginOutcome::Ok:
        Bump(metrics_.logins);
        respond(Json(200, json{{"id", result.user_id}, {"name", result.name}, {"token", result.token}}.dump()));
        break;
      case LoginOutcome::WrongPassword:
        Bump(metrics_.login_failures);
        respond(Error(401, "wrong name or password"));
        break;
      case LoginOutcome::BadInput:
        respond(Error(400, "name must be 1 to 64 characters besides the spaces around it, and the password 1 to 1024 bytes"));
        break;
      case LoginOutcome::CreationRefused:
        NoteLimit("account creations per address", address);
        respond(TooMany("too many new accounts from this address", creation_wait_ms));
        break;
      case LoginOutcome::Failed:  // the database is away (or the hash had no memory): try again later
        respond(Unavailable("login failed", result.error));
        break;
    }
  });
}

void HttpRouter::ClaimGuest(const HttpRequest& request, HttpRespond& respond) {
  std::string device;
  if (!ReadStringMembers(request.body, {{"device", &device}})) return respond(Error(400, "body must be {\"device\":...}"));
  const std::string& address = request.remote_address;
  int64_t wait_ms = 0;
  if (!creations_by_address_.TryTake(address, SteadyMs(), &wait_ms)) {
    NoteLimit("device claims per address", address);
    return respond(TooMany("too many new devices from this address", wait_ms));
  }
  identity_writes_([this, device = std::move(device), address, respond] {
    const ClaimResult result = identity_.ClaimDevice(device);
    if (result.outcome != ClaimOutcome::Ok) creations_by_address_.Refund(address, SteadyMs());  // nothing was created
    switch (result.outcome) {
      case ClaimOutcome::Ok: return respond(Json(200, json{{"id", device}, {"token", result.token}}.dump()));
      case ClaimOutcome::AlreadyClaimed: return respond(Error(409, "device already claimed"));
      case ClaimOutcome::BadInput: return respond(Error(400, "bad device identifier"));
      case ClaimOutcome::Failed: return respond(Unavailable("claim failed", result.error));
    }
  });
}

std::optional<Principal> HttpRouter::SignedInPlayer(const std::string& token, const HttpRespond& respond) {
  std::optional<Principal> principal;
  try {
    principal = identity_.Authenticate(token);
  } catch (const std::exception& e) {
    respond(Unavailable("the token cannot be checked", e.what()));
    return std::nullopt;
  }
  if (!principal) respond(Error(401, "a bearer token is required"));
  return principal;
}

void HttpRouter::Me(const HttpRequest& request, const std::string& query, HttpRespond& respond) {
  // The token is extracted while the request is still valid; the job keeps only that string.
  record_reads_([this, token = BearerToken(request.authorization, query), respond] {
    const std::optional<Principal> principal = SignedInPlayer(token, respond);
    if (!principal) return;
    if (!principal->is_account) return respond(Error(403, "a guest token has no profile"));
    respond(Json(200, json{{"id", principal->key}, {"name", principal->name}}.dump()));
  });
}

void HttpRouter::Logout(const HttpRequest& request, const std::string& query, HttpRespond& respond) {
  identity_writes_([this, token = BearerToken(request.authorization, query), respond] {
    const std::optional<Principal> principal = SignedInPlayer(token, respond);
    if (!principal) return;
    // A guest's token is the device's only key (the first claim wins): revoking it would lock
    // the device out of its record for good.
    if (!principal->is_account) return respond(Error(403, "a guest token cannot be revoked"));
    try {
      if (identity_.Revoke(token)) return respond(Json(200, R"({"revoked":true})"));
    } catch (const std::exception& e) {
      return respond(Unavailable("the token cannot be revoked now", e.what()));
    }
    respond(Error(401, "a bearer token is required"));
  });
}

void HttpRouter::Picture(const std::string& id_segment, const std::string& query, HttpRespond& respond) {
  const auto id = PercentDecode(id_segment);
  // The length is checked after decoding, so it counts the bytes of the id itself and not its
  // "%XX" escapes.
  if (!id || id->empty() || id->size() > 128) return respond(Error(400, "bad id"));
  const int width = PictureSide(QueryValue(query, "width"));
  const int height = PictureSide(QueryValue(query, "height"));
  // The key uses the clamped sides, so an oversized width shares the entry of the largest picture,
  // and a missing one that of 50.
  std::string key = PictureCache::Key(*id, width, height);
  // A hit is answered on the calling thread; only a miss pays for drawing on the reads executor.
  // Requests that miss at the same moment each draw the picture and insert it.
  if (const auto png = pictures_.Find(key)) return respond(Png(*png));
  reads_([this, id = *id, width, height, key = std::move(key), respond] {
    const auto drawn = DrawAvatarPng(id, width, height);
    // Shared ownership lets the cache keep or drop its entry while this job still reads the bytes
    // for its own answer.
    auto png = std::make_shared<const std::string>(drawn.begin(), drawn.end());
    pictures_.Insert(key, png);
    respond(Png(*png));
  });
}

// All limits share one throttle, so the folded count may include 429s of another kind than the one
// named. Refused collection reads do not come through here; they show only in the metrics.
void HttpRouter::NoteLimit(const char* what, const std::string& address) {
  uint64_t folded = 0;
  if (limit_log_.Allow(folded)) {
    spdlog::warn("limit reached: {} (address {}), answered 429{}", what, address,
                 folded ? fmt::format("; {} more 429s since the last line", folded) : std::string());
  }
}

void HttpRouter::NoteServerError(const std::string& method, const std::string& path, const HttpResponse& response) {
  // A record's path names its key: its writes share one line a second with every other record's.
  std::string_view first, second;
  const bool record = TwoSegments(path, first, second) && first == "users";
  const std::string route = method + (record ? " /users/*" : " " + path);
  uint64_t folded = 0;
  {
    std::lock_guard lock(server_error_mutex_);
    // Only known paths answer 5xx; the cap keeps the map small whatever comes.
    auto it = server_error_logs_.find(route);
    if (it == server_error_logs_.end() && server_error_logs_.size() < 64) it = server_error_logs_.try_emplace(route).first;
    LogThrottle& throttle = it == server_error_logs_.end() ? other_server_errors_log_ : it->second;
    if (!throttle.Allow(folded)) return;
  }
  spdlog::error("answered {} to {} {}: {}{}", response.status, method, path,
                response.log_reason.empty() ? response.body : response.log_reason,
                folded ? fmt::format(" ({} more like it since the last line)", folded) : std::string());
}

std::vector<MetricSample> HttpRouter::Samples() {
  const RoomServiceCounts rooms = rooms_.Counts();
  std::vector<MetricSample> samples;
  auto metric = [&](const char* name, const char* type, const char* help, auto value) {
    samples.push_back({name, type, help, static_cast<int64_t>(value)});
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
  metric("pondra_property_bytes", "gauge", "Bytes of the rooms' property tables, as counted against their bounds.",
         rooms.property_bytes);
  metric("pondra_frames_in_total", "counter", "WebSocket frames received.", load(metrics_.frames_in));
  metric("pondra_frames_out_total", "counter", "WebSocket frames sent.", load(metrics_.frames_out));
  metric("pondra_events_in_total", "counter", "Room events raised.", load(metrics_.events_in));
  metric("pondra_events_out_total", "counter", "Room events delivered to members.", load(metrics_.events_out));
  metric("pondra_events_not_cached_total", "counter", "Events sent to be cached that a full cache relayed without keeping.",
         load(metrics_.events_not_cached));
  metric("pondra_rooms_closed_for_space_total", "counter",
         "Rooms without active members closed because the event caches or property tables were full.",
         load(metrics_.rooms_closed_for_space));
  metric("pondra_protocol_errors_total", "counter", "Malformed or refused room-protocol frames.", load(metrics_.protocol_errors));
  metric("pondra_rate_limited_closes_total", "counter", "Connections closed for sending too fast.",
         load(metrics_.rate_limited_closes));
  metric("pondra_slow_reader_closes_total", "counter", "Room connections closed as too slow a reader.",
         load(metrics_.slow_reader_closes));
  metric("pondra_queued_report_bytes", "gauge", "Bytes of reports waiting in room connections' write queues.",
         load(metrics_.queued_report_bytes));
  metric("pondra_accept_errors_total", "counter", "Failed accepts (out of descriptors, say).", load(metrics_.accept_errors));
  metric("pondra_connections_shed_total", "counter", "Connections closed at once to keep descriptors in reserve.",
         load(metrics_.connections_shed));
  metric("pondra_room_sessions_refused_total", "counter",
         "WebSocket upgrades refused because the connections left are kept for HTTP.", load(metrics_.room_sessions_refused));
  metric("pondra_frame_timeout_closes_total", "counter", "Room connections closed for a frame not whole in time.",
         load(metrics_.frame_timeout_closes));
  metric("pondra_http_requests_total", "counter", "HTTP requests.", load(metrics_.http_requests));
  metric("pondra_http_client_errors_total", "counter", "HTTP answers 4xx.", load(metrics_.http_client_errors));
  metric("pondra_http_server_errors_total", "counter", "HTTP answers 5xx.", load(metrics_.http_server_errors));
  metric("pondra_records", "gauge", "Stored user records.", records_.Count());
  metric("pondra_record_reads_total", "counter", "Record reads answered: single records, top rows, whole collections.",
         load(metrics_.record_reads));
  metric("pondra_record_puts_total", "counter", "Committed record writes.", load(metrics_.record_puts));
  metric("pondra_record_put_failures_total", "counter", "Record writes that failed to commit.",
         load(metrics_.record_put_failures));
  metric("pondra_logins_total", "counter", "Successful account logins.", load(metrics_.logins));
  metric("pondra_login_failures_total", "counter", "Logins refused for a wrong password.", load(metrics_.login_failures));
  metric("pondra_http_rate_limited_total", "counter", "HTTP answers 429 (login, creation and collection limits).",
         load(metrics_.http_rate_limited));
  metric("pondra_record_commits_total", "counter", "Committed transactions of record writes (each holds one or more).",
         records_.Commits());
  metric("pondra_record_commit_failures_total", "counter", "Record commits that failed (their writes answered 503).",
         records_.CommitFailures());
  metric("pondra_picture_cache_bytes", "gauge", "Bytes of drawn pictures held.", pictures_.Bytes());
  return samples;
}

std::string HttpRouter::MetricsText() {
  std::ostringstream out;
  for (const MetricSample& sample : Samples()) {
    out << "# HELP " << sample.name << ' ' << sample.help << "\n# TYPE " << sample.name << ' ' << sample.type << '\n'
        << sample.name << ' ' << sample.value << '\n';
  }
  return out.str();
}

}  // namespace pondra::server

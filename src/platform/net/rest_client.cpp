#include "rest_client.h"

#include "url.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

namespace pondra::net {

using nlohmann::json;

namespace {

std::atomic<int> requestsUnderWay{0};

// A body that is not JSON, an empty one included, becomes null instead of throwing, so a 200 with
// plain text still counts as Ok(). A transport error is kept; otherwise a status outside 2xx takes
// the server's text or a made one: 404 with an HTML page gives "HTTP 404".
JsonReply ToJsonReply(const HttpResult& result) {
  JsonReply reply;
  reply.status = result.status;
  reply.error = result.error;
  json value = json::parse(result.body, nullptr, false);
  if (value.is_discarded()) value = nullptr;
  if (reply.error.empty() && (result.status < 200 || result.status >= 300)) {
    reply.error = value.is_object() && value.contains("error") && value["error"].is_string()
                      ? value["error"].get<std::string>()
                      : "HTTP " + std::to_string(result.status);
  }
  reply.value = std::move(value);
  return reply;
}

LoginReply ToLoginReply(const HttpResult& result) {
  const JsonReply reply = ToJsonReply(result);
  LoginReply login;
  login.status = reply.status;
  login.error = reply.error;
  // atoi reads a missing or non-numeric Retry-After as 0, which is raised to 1; "30" gives 30.
  if (result.status == 429) login.retry_after = std::max(1, std::atoi(result.retry_after.c_str()));
  if (!reply.Ok() || !reply.value.is_object()) {
    if (login.error.empty()) login.error = "unexpected answer";
    return login;
  }
  const json& v = reply.value;
  login.user_id = v.value("id", "");
  login.name = v.value("name", "");
  login.token = v.value("token", "");
  login.ok = !login.user_id.empty();
  return login;
}

}  // namespace

RestClient::RestClient(NetLoop& loop, std::string base_url, HttpClientSettings http)
    : base_(std::move(base_url)), http_(std::make_unique<HttpClient>(loop, http)) {
  while (!base_.empty() && base_.back() == '/') base_.pop_back();
}

RestClient::~RestClient() {
  // The client's unanswered requests are dropped with it: their answers never fire.
  requestsUnderWay -= unanswered_->exchange(0);
}

int RestClient::RequestsUnderWay() { return requestsUnderWay.load(); }

void RestClient::SetToken(std::string token) { token_ = std::move(token); }

void RestClient::Send(std::string method, const std::string& path, std::string body, std::function<void(HttpResult)> done) {
  HttpHeaders headers;
  if (!token_.empty()) headers.emplace_back("Authorization", "Bearer " + token_);
  ++*unanswered_;
  ++requestsUnderWay;
  http_->Request(std::move(method), base_ + path, std::move(body), std::move(headers),
                 [unanswered = unanswered_, done = std::move(done)](HttpResult result) {
                   --*unanswered;
                   --requestsUnderWay;
                   done(std::move(result));
                 });
}

void RestClient::GetJson(const std::string& path, std::function<void(JsonReply)> done) {
  Send("GET", path, "", [done = std::move(done)](HttpResult r) { done(ToJsonReply(r)); });
}

void RestClient::PutJson(const std::string& path, const json& body, std::function<void(JsonReply)> done) {
  Send("PUT", path, body.dump(), [done = std::move(done)](HttpResult r) { done(ToJsonReply(r)); });
}

std::string RestClient::RecordPath(const std::string& key) { return "/users/" + PercentEncode(key) + ".json"; }

// The reply's token is not installed here; requests carry it once the caller passes it to
// SetToken.
void RestClient::Login(const std::string& name, const std::string& password, std::function<void(LoginReply)> done) {
  Send("POST", "/auth/login", json{{"name", name}, {"password", password}}.dump(),
       [done = std::move(done)](HttpResult r) { done(ToLoginReply(r)); });
}

void RestClient::ClaimGuest(const std::string& device_id, std::function<void(LoginReply)> done) {
  Send("POST", "/auth/guest", json{{"device", device_id}}.dump(),
       [done = std::move(done)](HttpResult r) { done(ToLoginReply(r)); });
}

void RestClient::Me(std::function<void(LoginReply)> done) {
  Send("GET", "/me", "", [done = std::move(done)](HttpResult r) { done(ToLoginReply(r)); });
}

void RestClient::Logout(std::function<void(JsonReply)> done) {
  Send("POST", "/auth/logout", "", [done = std::move(done)](HttpResult r) { done(ToJsonReply(r)); });
}

void RestClient::Picture(const std::string& user_id, int width, int height, std::function<void(HttpResult)> done) {
  const std::string path =
      "/" + PercentEncode(user_id) + "/picture?g&width=" + std::to_string(width) + "&height=" + std::to_string(height);
  Send("GET", path, "", std::move(done));
}

// Any failure gives nullopt, as does a Version of another type: 1.2 is taken, "1.2" in quotes is
// not.
void RestClient::RemoteVersion(std::function<void(std::optional<double>)> done) {
  Send("GET", "/config.json", "", [done = std::move(done)](HttpResult r) {
    const JsonReply reply = ToJsonReply(r);
    if (reply.Ok() && reply.value.is_object() && reply.value.contains("Version") && reply.value["Version"].is_number()) {
      done(reply.value["Version"].get<double>());
    } else {
      done(std::nullopt);
    }
  });
}

}  // namespace pondra::net

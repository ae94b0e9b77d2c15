#pragma once
// The server's plain-HTTP services for the game: user records (GET/PUT JSON), account login,
// guest tokens, "/me", profile pictures and the remote "Version". Callbacks fire inside
// NetLoop polls. No Boost here.
#include <atomic>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "http_client.h"
#include "net_loop.h"

namespace pondra::net {

struct JsonReply {
  int status = 0;
  nlohmann::json value;  // null for the JSON null and when the body is not JSON
  std::string error;     // transport failure, or the server's {"error": ...}
  bool Ok() const { return error.empty() && status >= 200 && status < 300; }
};

struct LoginReply {
  bool ok = false;
  int status = 0;
  std::string user_id;
  std::string name;
  std::string token;
  std::string error;
  int retry_after = 0;  // seconds, from a 429's Retry-After
};

class RestClient {
 public:
  RestClient(NetLoop& loop, std::string base_url, HttpClientSettings http = {});  // "http://127.0.0.1:7350"
  ~RestClient();

  // The bearer token sent with every request from now on ("" for none).
  void SetToken(std::string token);
  const std::string& Token() const { return token_; }
  const std::string& BaseUrl() const { return base_; }

  void GetJson(const std::string& path, std::function<void(JsonReply)> done);
  // The raw answer, for bodies the caller reads its own way (a large collection).
  void Get(const std::string& path, std::function<void(HttpResult)> done) { Send("GET", path, "", std::move(done)); }
  void PutJson(const std::string& path, const nlohmann::json& body, std::function<void(JsonReply)> done);

  // "/users/" + the key percent-encoded as one segment + ".json", and the whole collection.
  static std::string RecordPath(const std::string& key);
  static std::string CollectionPath() { return "/users.json"; }

  void Login(const std::string& name, const std::string& password, std::function<void(LoginReply)> done);
  void ClaimGuest(const std::string& device_id, std::function<void(LoginReply)> done);
  void Me(std::function<void(LoginReply)> done);     // fills user_id and name
  void Logout(std::function<void(JsonReply)> done);  // revokes this client's token
  void Picture(const std::string& user_id, int width, int height, std::function<void(HttpResult)> done);
  void RemoteVersion(std::function<void(std::optional<double>)> done);

  // Requests of every client in this process sent and neither answered nor dropped with their
  // client: a game whose frames run ahead of the wall clock slows to it while one is under way.
  static int RequestsUnderWay();

 private:
  void Send(std::string method, const std::string& path, std::string body, std::function<void(HttpResult)> done);

  std::string base_;
  std::string token_;
  std::unique_ptr<HttpClient> http_;
  std::shared_ptr<std::atomic<int>> unanswered_ = std::make_shared<std::atomic<int>>(0);  // this client's share of the above
};

}  // namespace pondra::net

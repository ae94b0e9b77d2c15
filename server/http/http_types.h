#pragma once
#include <functional>
#include <string>

namespace pondra::server {

struct HttpRequest {
  std::string method;         // "GET", "PUT", "POST"...
  std::string target;         // path and query, as received
  std::string authorization;  // the Authorization header, if any
  std::string body;
};

struct HttpResponse {
  int status = 200;
  std::string content_type = "application/json";
  std::string body;
};

using HttpRespond = std::function<void(HttpResponse)>;  // may be called from any thread

}  // namespace pondra::server

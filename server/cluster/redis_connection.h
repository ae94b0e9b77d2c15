#pragma once
// One blocking connection to Redis (hiredis), with a timeout on connect and on every reply.
// Not thread-safe: one thread uses it at a time. Any failure leaves it broken (Ok() false);
// the owner drops it and connects again.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct redisContext;
struct redisReply;

namespace pondra::server {

// "HOST:PORT" split; nothing when it is not of that form.
struct RedisAddress {
  std::string host;
  int port = 0;
  static std::optional<RedisAddress> Parse(const std::string& text);
  std::string ToString() const { return host + ":" + std::to_string(port); }
};

// A reply, simplified to what the directory reads.
struct RedisValue {
  enum class Type { Nil, Integer, Text, Array, Error };
  Type type = Type::Nil;
  long long integer = 0;
  std::string text;  // Text, status and Error replies
  std::vector<RedisValue> items;
};

class RedisConnection {
 public:
  // Throws std::runtime_error naming the address and the cause when it cannot connect.
  RedisConnection(const RedisAddress& address, std::chrono::milliseconds timeout);
  ~RedisConnection();
  RedisConnection(const RedisConnection&) = delete;
  RedisConnection& operator=(const RedisConnection&) = delete;

  // One command; nothing when the connection failed (then it stays broken).
  std::optional<RedisValue> Command(const std::vector<std::string>& args);
  // Several commands in one round trip, their replies in order; nothing on a failure.
  std::optional<std::vector<RedisValue>> Pipeline(const std::vector<std::vector<std::string>>& commands);
  bool Ok() const;
  std::string Error() const;

 private:
  redisContext* context_ = nullptr;
};

}  // namespace pondra::server

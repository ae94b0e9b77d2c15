#include "cluster/redis_connection.h"

#include <hiredis/hiredis.h>

#include <stdexcept>

namespace pondra::server {

namespace {

// Splits into whole seconds and the rest in microseconds: 1500 ms becomes 1 s and 500000 us.
timeval ToTimeval(std::chrono::milliseconds ms) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(ms.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((ms.count() % 1000) * 1000);
  return tv;
}

RedisValue Convert(const redisReply* reply) {
  RedisValue value;
  switch (reply->type) {
    case REDIS_REPLY_INTEGER:
      value.type = RedisValue::Type::Integer;
      value.integer = reply->integer;
      break;
    case REDIS_REPLY_STRING:
    case REDIS_REPLY_STATUS:
      value.type = RedisValue::Type::Text;
      value.text.assign(reply->str, reply->len);
      break;
    case REDIS_REPLY_ERROR:
      value.type = RedisValue::Type::Error;
      value.text.assign(reply->str, reply->len);
      break;
    case REDIS_REPLY_ARRAY:
      value.type = RedisValue::Type::Array;
      for (std::size_t i = 0; i < reply->elements; ++i) value.items.push_back(Convert(reply->element[i]));
      break;
    default: break;  // nil
  }
  return value;
}

// The lengths go along with the pointers, so an argument may hold spaces, newlines or zero bytes.
// hiredis formats the command into its own buffer during the call, so `args` need not outlive it.
void Append(redisContext* context, const std::vector<std::string>& args) {
  std::vector<const char*> argv;
  std::vector<std::size_t> lengths;
  for (const auto& arg : args) {
    argv.push_back(arg.data());
    lengths.push_back(arg.size());
  }
  redisAppendCommandArgv(context, static_cast<int>(args.size()), argv.data(), lengths.data());
}

}  // namespace

std::optional<RedisAddress> RedisAddress::Parse(const std::string& text) {
  const std::size_t colon = text.rfind(':');
  // The last colon splits, so "::1:6379" gives host "::1". The length test allows at most five
  // port digits, which also keeps stoi below from overflowing: 99999 still converts and is then
  // refused by the range check.
  if (colon == std::string::npos || colon == 0 || colon + 1 >= text.size() || text.size() - colon > 6) return std::nullopt;
  const std::string port = text.substr(colon + 1);
  if (port.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  const int value = std::stoi(port);
  if (value < 1 || value > 65535) return std::nullopt;
  return RedisAddress{text.substr(0, colon), value};
}

RedisConnection::RedisConnection(const RedisAddress& address, std::chrono::milliseconds timeout) {
  context_ = redisConnectWithTimeout(address.host.c_str(), address.port, ToTimeval(timeout));
  // hiredis reports failure either as a null context or as one with `err` set. The message is
  // copied before the context is freed, and freed it must be here, because a throwing constructor
  // never reaches the destructor.
  if (!context_ || context_->err) {
    const std::string why = context_ ? context_->errstr : "out of memory";
    if (context_) redisFree(context_);
    context_ = nullptr;
    throw std::runtime_error("cannot reach Redis at " + address.ToString() + ": " + why);
  }
  // The timeout given above covers connecting only; this one covers the reads and writes that
  // follow.
  redisSetTimeout(context_, ToTimeval(timeout));
}

RedisConnection::~RedisConnection() {
  if (context_) redisFree(context_);
}

bool RedisConnection::Ok() const { return context_ && context_->err == 0; }

std::string RedisConnection::Error() const { return context_ && context_->err ? context_->errstr : ""; }

std::optional<RedisValue> RedisConnection::Command(const std::vector<std::string>& args) {
  auto replies = Pipeline({args});
  if (!replies) return std::nullopt;
  return std::move(replies->front());
}

std::optional<std::vector<RedisValue>> RedisConnection::Pipeline(const std::vector<std::vector<std::string>>& commands) {
  // hiredis keeps `err` set after a failure, so a broken connection is turned away here without
  // touching the network.
  if (!Ok()) return std::nullopt;
  for (const auto& command : commands) Append(context_, command);
  std::vector<RedisValue> replies;
  replies.reserve(commands.size());
  for (std::size_t i = 0; i < commands.size(); ++i) {
    void* raw = nullptr;
    // The first call sends everything queued and later ones mostly read what has arrived. A
    // failure part way discards the replies already read, so nothing returned does not mean that
    // no command ran.
    if (redisGetReply(context_, &raw) != REDIS_OK || !raw) return std::nullopt;
    auto* reply = static_cast<redisReply*>(raw);
    replies.push_back(Convert(reply));
    freeReplyObject(reply);
  }
  return replies;
}

}  // namespace pondra::server

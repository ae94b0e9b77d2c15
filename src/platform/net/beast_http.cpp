// The HTTP client: the second translation unit of this library that includes Boost.
#include <spdlog/spdlog.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <map>

#include "http_client.h"
#include "net_loop_impl.h"
#include "url.h"

namespace pondra::net {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

struct HttpClient::Impl : std::enable_shared_from_this<Impl> {
  Impl(asio::io_context& context, HttpClientSettings s) : io(context), settings(s) {}

  struct Job {
    std::string method;
    Url url;
    std::string body;
    HttpHeaders headers;
    std::function<void(HttpResult)> done;
  };

  struct IdleConnection {
    std::unique_ptr<beast::tcp_stream> stream;
    std::chrono::steady_clock::time_point since;
  };

  std::chrono::steady_clock::time_point Now() const { return settings.now ? settings.now() : std::chrono::steady_clock::now(); }

  // The newest kept connection to `key` that has not been idle longer than the keep time; the
  // older ones are closed (the server may have closed them already).
  std::unique_ptr<beast::tcp_stream> TakeIdle(const std::string& key) {
    auto& list = idle[key];
    const auto oldest = Now() - std::chrono::milliseconds(settings.keep_idle_ms);
    std::erase_if(list, [&](const IdleConnection& c) { return c.since < oldest; });
    if (list.empty()) return nullptr;
    auto stream = std::move(list.back().stream);
    list.pop_back();
    return stream;
  }

  // The failures that say a kept connection was gone before the request reached the server.
  static bool ConnectionWasGone(const boost::system::error_code& code) {
    return code == http::error::end_of_stream || code == asio::error::eof || code == asio::error::connection_reset ||
           code == asio::error::broken_pipe || code == asio::error::connection_aborted || code == asio::error::not_connected;
  }

  asio::awaitable<void> Run(Job job) {
    auto self = shared_from_this();
    const std::string key = job.url.host + ":" + std::to_string(job.url.port);
    HttpResult result;
    // A kept-alive connection may have been closed by the server meanwhile: then the request is
    // sent once more, on a new connection (never on another kept one, which may be gone too).
    for (int attempt = 0; attempt < 2; ++attempt) {
      std::unique_ptr<beast::tcp_stream> stream = attempt == 0 ? TakeIdle(key) : nullptr;
      const bool reused = stream != nullptr;
      bool answerStarted = false;
      try {
        if (!stream) {
          stream = std::make_unique<beast::tcp_stream>(io);
          tcp::resolver resolver(io);
          const auto endpoints = co_await resolver.async_resolve(job.url.host, std::to_string(job.url.port), asio::use_awaitable);
          stream->expires_after(std::chrono::seconds(15));
          co_await stream->async_connect(endpoints, asio::use_awaitable);
          stream->socket().set_option(tcp::no_delay(true));
        }
        http::request<http::string_body> request{http::string_to_verb(job.method), job.url.target, 11};
        request.set(http::field::host, key);
        request.set(http::field::user_agent, "pondra-net");
        if (!job.body.empty()) request.set(http::field::content_type, "application/json");
        for (const auto& [name, value] : job.headers) request.set(name, value);
        request.keep_alive(true);
        request.body() = job.body;
        request.prepare_payload();
        stream->expires_after(std::chrono::seconds(15));
        co_await http::async_write(*stream, request, asio::use_awaitable);
        beast::flat_buffer buffer;
        http::response_parser<http::string_body> parser;
        parser.body_limit(16 * 1024 * 1024);
        try {
          co_await http::async_read(*stream, buffer, parser, asio::use_awaitable);
        } catch (const boost::system::system_error&) {
          answerStarted = parser.got_some() || buffer.size() > 0;
          throw;
        }
        auto response = parser.release();
        result = HttpResult{};
        result.status = static_cast<int>(response.result_int());
        result.content_type = std::string(response[http::field::content_type]);
        result.retry_after = std::string(response[http::field::retry_after]);
        result.body = std::move(response.body());
        if (response.keep_alive()) {
          stream->expires_never();
          idle[key].push_back(IdleConnection{std::move(stream), Now()});
        }
        break;
      } catch (const boost::system::system_error& e) {
        result = HttpResult{};
        result.error = e.code().message();
        // Only a kept connection found closed before any answer is worth a second try: a new
        // connection that fails, a timeout or half an answer say something about the server.
        if (!reused || answerStarted || !ConnectionWasGone(e.code())) break;
      }
    }
    if (alive) {
      try {
        job.done(std::move(result));
      } catch (const std::exception& e) {
        spdlog::error("http callback failed: {}", e.what());
      }
    }
  }

  asio::io_context& io;
  HttpClientSettings settings;
  std::map<std::string, std::vector<IdleConnection>> idle;
  bool alive = true;
};

HttpClient::HttpClient(NetLoop& loop, HttpClientSettings settings) : impl_(std::make_shared<Impl>(loop.impl().io, settings)) {}

// A Run still in progress can keep Impl beyond this point, so clearing the idle map closes the
// parked connections now instead of when the last request ends.
HttpClient::~HttpClient() {
  impl_->alive = false;
  impl_->idle.clear();
}

void HttpClient::Request(std::string method, std::string url_text, std::string body, HttpHeaders headers,
                         std::function<void(HttpResult)> done) {
  const auto url = ParseUrl(url_text);
  if (!url || url->scheme != "http" || http::string_to_verb(method) == http::verb::unknown) {
    // Posted instead of called, so done does not run inside Request and the caller sees a bad URL
    // arrive the same way as a network answer.
    asio::post(impl_->io, [impl = impl_, done = std::move(done)] {
      if (!impl->alive) return;
      HttpResult result;
      result.error = "bad request";
      done(std::move(result));
    });
    return;
  }
  asio::co_spawn(impl_->io, impl_->Run(Impl::Job{std::move(method), *url, std::move(body), std::move(headers), std::move(done)}),
                 asio::detached);
}

}  // namespace pondra::net

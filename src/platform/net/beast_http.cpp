// The HTTP client: the second translation unit of this library that includes Boost.
#include <spdlog/spdlog.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <map>

#include "http_client.h"
#include "net_loop_impl.h"
#include "url.h"

namespace pondra::net {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// Shared between the HttpClient and its running coroutines: a started Run holds its own reference,
// so this state can outlive the client. The alive flag then tells Run that nobody is waiting for
// the answer.
struct HttpClient::Impl : std::enable_shared_from_this<Impl> {
  explicit Impl(asio::io_context& context) : io(context) {}

  struct Job {
    std::string method;
    Url url;
    std::string body;
    HttpHeaders headers;
    std::function<void(HttpResult)> done;
  };

  asio::awaitable<void> Run(Job job) {
    auto self = shared_from_this();
    const std::string key = job.url.host + ":" + std::to_string(job.url.port);
    HttpResult result;
    // A kept-alive connection may have been closed by the server meanwhile: then one retry on
    // a fresh connection (the request never reached the server).
    for (int attempt = 0; attempt < 2; ++attempt) {
      std::unique_ptr<beast::tcp_stream> stream;
      // This reference is used only before the first suspension. The destructor may clear the map
      // while Run waits, so the list is looked up again by key when the stream is put back.
      auto& idle_list = idle[key];
      const bool reused = !idle_list.empty();
      if (reused) {
        stream = std::move(idle_list.back());
        idle_list.pop_back();
      }
      try {
        if (!stream) {
          stream = std::make_unique<beast::tcp_stream>(io);
          tcp::resolver resolver(io);
          const auto endpoints = co_await resolver.async_resolve(job.url.host, std::to_string(job.url.port), asio::use_awaitable);
          // These 15 seconds cover the connect alone; a new 15 seconds is started below for the
          // write and the read together.
          stream->expires_after(std::chrono::seconds(15));
          co_await stream->async_connect(endpoints, asio::use_awaitable);
          stream->socket().set_option(tcp::no_delay(true));
        }
        http::request<http::string_body> request{http::string_to_verb(job.method), job.url.target, 11};
        request.set(http::field::host, key);
        request.set(http::field::user_agent, "pondra-net");
        if (!job.body.empty()) request.set(http::field::content_type, "application/json");
        // Applied after the defaults, and set replaces a field of the same name, so a caller's
        // Content-Type wins over application/json.
        for (const auto& [name, value] : job.headers) request.set(name, value);
        request.keep_alive(true);
        request.body() = job.body;
        // Derives Content-Length from the body, so it has to follow the body assignment.
        request.prepare_payload();
        stream->expires_after(std::chrono::seconds(15));
        co_await http::async_write(*stream, request, asio::use_awaitable);
        beast::flat_buffer buffer;
        http::response_parser<http::string_body> parser;
        // A body over 16 MiB (16777216 bytes) makes the read throw, and the caller gets an error
        // instead of a cut-off body.
        parser.body_limit(16 * 1024 * 1024);
        co_await http::async_read(*stream, buffer, parser, asio::use_awaitable);
        auto response = parser.release();
        result = HttpResult{};
        result.status = static_cast<int>(response.result_int());
        result.content_type = std::string(response[http::field::content_type]);
        result.retry_after = std::string(response[http::field::retry_after]);
        result.body = std::move(response.body());
        if (response.keep_alive()) {
          // A parked stream has no request to time; the next request that takes it sets a new
          // deadline.
          stream->expires_never();
          idle[key].push_back(std::move(stream));
        }
        // Any complete response ends the loop, whatever its status: a 404 arrives with status 404
        // and an empty error, and is not retried.
        break;
      } catch (const boost::system::system_error& e) {
        result = HttpResult{};
        result.error = e.code().message();
        // A failure on a newly made connection is final. After a failure on a reused one the loop
        // goes round once more, and a success then replaces this error result.
        if (!reused) break;
      }
    }
    // The client may have been destroyed during one of the waits above; its callback is then
    // dropped.
    if (alive) {
      try {
        job.done(std::move(result));
      } catch (const std::exception& e) {
        spdlog::error("http callback failed: {}", e.what());
      }
    }
  }

  asio::io_context& io;
  std::map<std::string, std::vector<std::unique_ptr<beast::tcp_stream>>> idle;
  bool alive = true;
};

HttpClient::HttpClient(NetLoop& loop) : impl_(std::make_shared<Impl>(loop.impl().io)) {}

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

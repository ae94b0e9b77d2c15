// pondra-server: the room service, user records, login and pictures, remote configuration.
#include <signal.h>
#include <spdlog/spdlog.h>
#include <sys/resource.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <fstream>
#include <string>

#include "config/config_file.h"
#include "embedded_server.h"

namespace {

// "127.0.0.1:7350" or "[::1]:7350" into address and port.
bool ParseListen(const std::string& text, pondra::server::ServerSettings& settings) {
  const std::size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon + 1 >= text.size()) return false;
  std::string address = text.substr(0, colon);
  if (address.size() >= 2 && address.front() == '[' && address.back() == ']') address = address.substr(1, address.size() - 2);
  const std::string port = text.substr(colon + 1);
  if (address.empty() || port.find_first_not_of("0123456789") != std::string::npos || port.size() > 5) return false;
  const int value = std::stoi(port);
  if (value > 65535) return false;
  settings.listen_address = address;
  settings.port = static_cast<uint16_t>(value);
  return true;
}

}  // namespace

// Every connection takes a descriptor: the soft limit (often 1,024) goes up to the hard one.
static void RaiseDescriptorLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  if (limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) getrlimit(RLIMIT_NOFILE, &limit);
  }
  spdlog::info("descriptor limit {}", static_cast<unsigned long long>(limit.rlim_cur));
}

int main(int argc, char** argv) {
  pondra::server::ServerSettings settings;
  CLI::App app{"pondra-server: rooms, user records, login and remote configuration over one port"};
  pondra::server::AddConfigFileOptions(app);  // every flag below is a key of the file too
  std::string listen = "127.0.0.1:7350";
  std::string log_level = "info";
  std::string port_file;
  std::string password_hash = "interactive";
  bool no_batching = false;
  app.add_option("--listen", listen, "ADDR:PORT to listen on (port 0 picks a free one)")->capture_default_str();
  app.add_option("--db", settings.db_path, "SQLite database file (created if missing) or postgresql://USER@HOST:PORT/DB")
      ->capture_default_str();
  app.add_option("--web-root", settings.web_root, "folder of the browser build (scripts/web.sh) to serve at /play");
  app.add_option("--version-float", settings.config_version, "\"Version\" served at /config.json")->capture_default_str();
  app.add_option("--threads", settings.threads, "I/O threads (0 = one per core)")->capture_default_str();
  app.add_option("--io-turn-pause-us", settings.io_turn_pause_us,
                 "least microseconds from one I/O turn to the next, so that what arrives meanwhile is handled and "
                 "written together (0 = none)")
      ->capture_default_str();
  app.add_option("--io-busy-pause-us", settings.io_busy_pause_us,
                 "the same pause, only while an I/O thread runs many handlers a millisecond (0 = none)")
      ->capture_default_str();
  app.add_option("--log-level", log_level, "trace, debug, info, warn, error, off")->capture_default_str();
  app.add_option("--port-file", port_file, "write the bound port to this file once listening");
  app.add_option("--max-frame-bytes", settings.rooms.max_frame_bytes, "largest WebSocket message")->capture_default_str();
  app.add_option("--max-cached-events", settings.rooms.max_cached_events_per_room, "cached events per room")
      ->capture_default_str();
  app.add_option("--max-properties", settings.rooms.max_properties_per_table, "keys per property table")->capture_default_str();
  app.add_option("--max-rooms-per-address", settings.rooms.max_rooms_per_address,
                 "live rooms the connections of one client address created")
      ->capture_default_str();
  app.add_option("--max-random-room-player-ttl-ms", settings.rooms.max_random_room_player_ttl_ms,
                 "ms a room open to a random join keeps an inactive seat at most; a longer or endless one is cut to it")
      ->check(CLI::Range(0, 5 * 60 * 1000))
      ->capture_default_str();
  app.add_option("--max-connections-per-address", settings.connections.max_connections_per_address,
                 "open connections per client address (0 = unlimited)")
      ->capture_default_str();
  app.add_option("--ipv6-prefix-bits", settings.connections.ipv6_prefix_bits,
                 "per-address limits count an IPv6 client by this prefix of its address")
      ->check(CLI::Range(1, 128))
      ->capture_default_str();
  app.add_option("--messages-per-second", settings.connections.messages_per_second,
                 "room messages per second per connection (0 = unlimited)")
      ->capture_default_str();
  app.add_option("--idle-timeout-ms", settings.connections.idle_timeout_ms, "drop connections silent this long")
      ->capture_default_str();
  app.add_option("--stats-interval-ms", settings.rooms.stats_interval_ms, "server time and player count push period")
      ->capture_default_str();
  auto& id = settings.identity;
  app.add_option("--failed-logins-per-name", id.failed_logins_per_name,
                 "wrong passwords per account name per window, then 429 (0 = unlimited)")
      ->capture_default_str();
  app.add_option("--failed-logins-per-address", id.failed_logins_per_address,
                 "wrong passwords per client address per window, then 429 (0 = unlimited)")
      ->capture_default_str();
  app.add_option("--failed-login-window-s", id.failed_login_window_s, "seconds the failed-login counts refill over")
      ->capture_default_str();
  app.add_option("--creations-per-address", id.creations_per_address,
                 "new accounts and guest devices per client address per window (0 = unlimited)")
      ->capture_default_str();
  app.add_option("--creation-window-s", id.creation_window_s, "seconds the creation count refills over")->capture_default_str();
  app.add_option("--logins-per-name", id.logins_per_name,
                 "logins (any password) per account name per window, then 429 (0 = unlimited)")
      ->capture_default_str();
  app.add_option("--logins-per-address", id.logins_per_address,
                 "logins (any password) per client address per window, then 429 (0 = unlimited)")
      ->capture_default_str();
  app.add_option("--login-window-s", id.login_window_s, "seconds the two login counts refill over")->capture_default_str();
  app.add_option("--max-tokens-per-account", id.max_tokens_per_account,
                 "live tokens of one account; a login beyond revokes the oldest (0 = no cap)")
      ->capture_default_str();
  app.add_option("--token-ttl-s", id.token_ttl_s, "seconds an account token stays valid (0 = forever)")->capture_default_str();
  app.add_option("--token-cache-ms", id.token_cache_ms,
                 "ms a checked token is trusted without the database; another node's logout takes this long here")
      ->capture_default_str();
  app.add_option("--collection-reads-per-address", settings.http.collection_reads_per_address,
                 "GET /users.json per client address per window (0 = unlimited)")
      ->capture_default_str();
  app.add_option("--collection-window-s", settings.http.collection_window_s, "seconds the collection-read count refills over")
      ->capture_default_str();
  app.add_option("--picture-cache-bytes", settings.http.picture_cache_bytes, "bytes of drawn pictures kept")
      ->capture_default_str();
  app.add_option("--password-hash", password_hash, "argon2id cost: interactive, or minimal (tests only)")
      ->check(CLI::IsMember({"interactive", "minimal"}))
      ->capture_default_str();
  app.add_option("--max-queued-bytes", settings.connections.max_queued_bytes,
                 "bytes of reports a slow reader may have waiting before it is closed")
      ->capture_default_str();
  app.add_option("--http-reserved-connections", settings.connections.http_reserved_connections,
                 "connections WebSockets may not take, kept for HTTP (health checks, records)")
      ->capture_default_str();
  app.add_option("--frame-timeout-ms", settings.connections.frame_timeout_ms,
                 "a WebSocket frame begun must be whole this soon, else close 1008 (0 = no limit)")
      ->capture_default_str();
  app.add_option("--descriptor-reserve", settings.connections.descriptor_reserve,
                 "descriptors kept from connections (the connection cap is the descriptor limit less this)")
      ->capture_default_str();
  app.add_flag("--no-batching", no_batching, "never pack queued reports into one frame");
  auto& cluster = settings.cluster;
  auto* redis = app.add_option("--redis", cluster.redis,
                               "HOST:PORT of the Redis that holds the nodes' room directory (none: this node works alone)");
  app.add_option("--node-id", cluster.node_id, "this node's id in the room directory, unique among the nodes")->needs(redis);
  app.add_option("--public-url", cluster.public_url,
                 "where phones reach this node's rooms, ws://HOST:PORT/rooms (default: the listen address)")
      ->needs(redis);
  app.add_option("--directory-ttl-ms", cluster.entry_ttl_ms,
                 "the node's directory entries expire this long after their last refresh")
      ->needs(redis)
      ->check(CLI::Range(100, 3600 * 1000))
      ->capture_default_str();
  app.add_option("--directory-refresh-ms", cluster.refresh_ms, "refresh period of the entries (0 = a third of the ttl)")
      ->needs(redis)
      ->check(CLI::NonNegativeNumber)
      ->capture_default_str();
  app.add_option("--redis-timeout-ms", cluster.redis_timeout_ms, "connect and reply timeout of every Redis call")
      ->needs(redis)
      ->check(CLI::Range(10, 60 * 1000))
      ->capture_default_str();
  CLI11_PARSE(app, argc, argv);
  if (const std::string text = pondra::server::RequestedDefaultConfig(app); !text.empty()) {
    std::fputs(text.c_str(), stdout);
    return 0;
  }

  if (!ParseListen(listen, settings)) {
    std::fprintf(stderr, "--listen wants ADDR:PORT, got %s\n", listen.c_str());
    return 2;
  }
  if (!cluster.redis.empty() && cluster.node_id.empty()) {
    std::fprintf(stderr, "--redis needs --node-id (unique among the nodes)\n");
    return 2;
  }
  settings.batch_outgoing_frames = !no_batching;
  settings.password_hash_cost =
      password_hash == "minimal" ? pondra::server::PasswordHashCost::Minimal : pondra::server::PasswordHashCost::Interactive;
  spdlog::set_level(spdlog::level::from_str(log_level));
  RaiseDescriptorLimit();

  // Block the stop signals before any thread starts, so only the sigwait below receives them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  pondra::server::EmbeddedServer server(settings);
  std::string error;
  if (const auto started = server.Start(&error); started != pondra::server::StartResult::Started) {
    spdlog::error("cannot start: {}", error);
    return started == pondra::server::StartResult::DirectoryError ? 3 : 1;
  }
  if (!port_file.empty()) {
    const std::string temp = port_file + ".tmp";
    std::ofstream(temp) << server.Port() << '\n';
    std::rename(temp.c_str(), port_file.c_str());  // readers never see a half-written file
  }
  int received = 0;
  sigwait(&stop_signals, &received);
  spdlog::info("signal {}: stopping", received);
  server.Stop();
  return 0;
}

#pragma once
// Every tunable of pondra-server in one plain struct, shared by the executable's flags and by
// the game when it runs the server in-process. Defaults are the operator defaults.
#include <cstdint>
#include <string>

namespace pondra::server {

struct RoomLimits {
  std::size_t max_frame_bytes = 16 * 1024;                      // largest WebSocket message accepted
  std::size_t max_cached_events_per_room = 5000;                // event cache cap; beyond it an event is relayed, not kept
  std::size_t max_properties_per_table = 64;                    // keys in the room's or one player's property table
  std::size_t max_table_entries = 64;                           // keys in one event table
  std::size_t max_cached_bytes_per_room = 1024 * 1024;          // event cache bytes; beyond it an event is relayed, not kept
  std::size_t max_cached_bytes_total = 256 * 1024 * 1024;       // all rooms' event caches together
  std::size_t max_cached_bytes_per_address = 16 * 1024 * 1024;  // the cached events of one client address, in all rooms
  // A room's property tables (its own and its members') together, encoded; a joiner gets them
  // all in one `joined`, so they and the event cache must fit what a reader may have queued.
  std::size_t max_property_bytes_per_room = 256 * 1024;
  std::size_t max_property_bytes_per_address = 16 * 1024 * 1024;  // tables of the rooms an address made and of its members
  std::size_t max_property_bytes_total = 256 * 1024 * 1024;       // every property table of the server
  int max_player_ttl_ms = 5 * 60 * 1000;                          // a longer player time-to-live is refused (-1, for as
                                                                  // long as the room lives, is allowed)
  int max_empty_room_ttl_ms = 5 * 60 * 1000;                      // a longer empty-room time-to-live is refused
  int max_random_room_player_ttl_ms = 10 * 1000;                  // rooms open to a random join keep an inactive seat at
                                                                  // most this long: a longer (or endless) one is cut to it
  std::size_t max_rooms_per_connection = 16;                      // live rooms a connection created; beyond, create is refused
  std::size_t max_rooms_per_address = 64;                         // the same for all connections of one client address
  int ttl_tick_ms = 20;                                           // how often time-to-lives are checked
  int stats_interval_ms = 5000;                                   // server time and player count push period
};

struct ConnectionLimits {
  int max_connections_per_address = 256;           // 0 = unlimited
  int ipv6_prefix_bits = 64;                       // every per-address limit counts an IPv6 client by this prefix
                                                   // of its address (1-128); IPv4 clients by the whole address
  double messages_per_second = 500.0;              // frames per WebSocket connection (messages, fragments, pings,
                                                   // pongs); bursts up to one second's worth
  int idle_timeout_ms = 60 * 1000;                 // silent connections (no frame, no pong) are dropped, and so are
                                                   // connections whose write made no progress this long
  int hello_timeout_ms = 10 * 1000;                // a WebSocket must say hello within this time
  std::size_t max_queued_frames = 8192;            // outgoing frames a slow reader may have pending
  std::size_t max_queued_bytes = 4 * 1024 * 1024;  // bytes of outgoing reports a slow reader may have pending
  std::size_t max_http_body_bytes = 16 * 1024;
  int descriptor_reserve = 64;  // descriptors kept from connections (database, logs, shedding);
                                // connections may take the descriptor limit less this
  int accept_retry_ms = 50;     // pause after a failed accept (out of descriptors, say)
  // Connections WebSockets may never take: room sessions may fill the connection cap less this,
  // so that health checks and record requests always find a place. Beyond, an upgrade is 503.
  int http_reserved_connections = 64;
  int frame_timeout_ms = 10 * 1000;  // a WebSocket frame (or fragmented message) begun must be
                                     // whole within this time, else close 1008 (0 = no limit)
};

// Limits of the login and record endpoints. Counts refill evenly over their window (a token
// bucket): 5 per 300 s allows five at once, then one every minute. 0 turns a limit off.
struct IdentityLimits {
  int failed_logins_per_name = 5;      // wrong passwords per account name per window
  int failed_logins_per_address = 20;  // wrong passwords per client address per window
  int failed_login_window_s = 300;     // seconds
  int creations_per_address = 20;      // new accounts and guest devices per client address per window
  int creation_window_s = 3600;        // seconds
  // Every login, right password or wrong, so that logins cannot keep the hashing threads busy.
  int logins_per_name = 10;              // logins of one account name per window
  int logins_per_address = 30;           // logins from one client address per window
  int login_window_s = 60;               // seconds
  int max_tokens_per_account = 20;       // live tokens of one account; a login beyond revokes the oldest (0 = no cap)
  int64_t token_ttl_s = 30 * 24 * 3600;  // an account token is refused this long after it was issued (0 = never)
  // Checked tokens are kept in memory this long (0 = always ask the database): a logout on
  // another node sharing the database is honoured here within this time, on this node at once.
  int64_t token_cache_ms = 1000;
  std::size_t token_cache_entries = 65536;
};

struct HttpLimits {
  int collection_reads_per_address = 6;               // GET /users.json per client address per window
  int collection_window_s = 60;                       // seconds
  std::size_t collection_page_rows = 1000;            // records read and sent per piece of the streamed collection
  std::size_t top_rows_max = 100;                     // largest limitToLast of the leaderboard's top-rows query
  std::size_t picture_cache_bytes = 4 * 1024 * 1024;  // bytes of drawn pictures kept, by id and size
};

// Several nodes sharing a room directory in Redis (docs/operations.md). Without `redis` the node
// works alone.
struct ClusterSettings {
  std::string redis;           // HOST:PORT of the directory; empty: no directory
  std::string node_id;         // unique among the nodes; letters, digits, '.', '_', '-'
  std::string public_url;      // where phones reach this node's rooms; empty: ws://LISTEN:PORT/rooms
  int entry_ttl_ms = 6000;     // the node's entries expire this long after its last refresh
  int refresh_ms = 0;          // how often they are refreshed; 0 = a third of entry_ttl_ms
  int redis_timeout_ms = 500;  // connect and reply timeout of every directory call
};

enum class PasswordHashCost { Interactive, Minimal };  // Minimal only for tests and tools

struct ServerSettings {
  std::string listen_address = "127.0.0.1";
  uint16_t port = 7350;               // 0 = ephemeral, see EmbeddedServer::Port()
  std::string db_path = "pondra.db";  // a SQLite file, or postgresql://USER@HOST:PORT/DB
  std::string web_root;               // the browser build served at /play; empty: none
  double config_version = 1.6;        // the "Version" served at /config.json
  int threads = 0;                    // 0 = hardware concurrency (at least 2)
  int io_turn_pause_us = 0;           // an I/O thread's least time from one turn to the next (0 = none)
  int io_busy_pause_us = 0;           // the same, only while the thread is busy (0 = none)
  bool batch_outgoing_frames = true;  // pack queued reports into one frame when a reader lags
  PasswordHashCost password_hash_cost = PasswordHashCost::Interactive;
  RoomLimits rooms;
  ConnectionLimits connections;
  IdentityLimits identity;
  HttpLimits http;
  ClusterSettings cluster;
};

}  // namespace pondra::server

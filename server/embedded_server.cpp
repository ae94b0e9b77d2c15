#include "embedded_server.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <system_error>

#include "cluster/redis_room_directory.h"
#include "http/http_router.h"
#include "identity/identity_store.h"
#include "metrics/server_metrics.h"
#include "records/store.h"
#include "rooms/room_service.h"
#include "transport/network_front_end.h"
#include "util/fair_work_queue.h"
#include "util/work_queue.h"

namespace pondra::server {

struct EmbeddedServer::Impl {
  explicit Impl(ServerSettings s) : settings(std::move(s)) {}

  ServerSettings settings;
  ServerMetrics metrics;
  std::unique_ptr<Store> records;
  std::unique_ptr<IdentityStore> identity;
  std::unique_ptr<RoomService> rooms;
  std::unique_ptr<RedisRoomDirectory> directory;  // with ServerSettings::cluster.redis only
  std::unique_ptr<FairWorkQueue> login_work;      // logins (password hashing), client addresses in turns
  std::unique_ptr<WorkQueue> identity_work;       // guest claims and logouts, never behind a login
  std::unique_ptr<WorkQueue> read_work;
  std::unique_ptr<WorkQueue> record_work;
  std::unique_ptr<HttpRouter> router;
  std::unique_ptr<NetworkFrontEnd> front_end;
  uint16_t port = 0;
};

EmbeddedServer::EmbeddedServer(ServerSettings settings) : impl_(std::make_unique<Impl>(std::move(settings))) {}

EmbeddedServer::~EmbeddedServer() { Stop(); }

StartResult EmbeddedServer::Start(std::string* error) {
  Impl& s = *impl_;
  if (s.front_end) return StartResult::Started;
  try {
    s.records = OpenStore(s.settings.db_path);
    s.identity =
        std::make_unique<IdentityStore>(*s.records, s.settings.password_hash_cost, s.settings.identity.token_ttl_s,
                                        s.settings.identity.token_cache_ms, s.settings.identity.token_cache_entries,
                                        static_cast<std::size_t>(std::max(s.settings.identity.max_tokens_per_account, 0)));
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    s.identity.reset();
    s.records.reset();
    return StartResult::DatabaseError;
  }
  s.rooms = std::make_unique<RoomService>(FitRoomStateToReaders(s.settings.rooms, s.settings.connections), s.metrics);
  s.rooms->SetAuthenticator([identity = s.identity.get()](const std::string& token) -> std::optional<std::string> {
    try {
      const auto principal = identity->Authenticate(token);
      return principal ? std::optional<std::string>(principal->key) : std::nullopt;
    } catch (const std::exception& e) {
      spdlog::error("a room hello's token could not be checked: {}", e.what());
      return std::nullopt;
    }
  });
  if (!s.settings.cluster.redis.empty()) {
    try {
      s.directory =
          std::make_unique<RedisRoomDirectory>(s.settings.cluster, [rooms = s.rooms.get()] { return rooms->HostedRooms(); });
    } catch (const std::exception& e) {
      if (error) *error = e.what();
      s.rooms.reset();
      s.identity.reset();
      s.records.reset();
      return StartResult::DirectoryError;
    }
    s.rooms->SetDirectory(s.directory.get());
  }
  s.login_work = std::make_unique<FairWorkQueue>(2);
  s.identity_work = std::make_unique<WorkQueue>(2);
  // A remote database makes every read a round trip: more of them may wait at once.
  s.read_work = std::make_unique<WorkQueue>(IsPostgresAddress(s.settings.db_path) ? 16 : 2);
  // One thread per read connection of the store (SQLite 4, PostgreSQL 16).
  s.record_work = std::make_unique<WorkQueue>(IsPostgresAddress(s.settings.db_path) ? 16 : 4);
  auto post_to = [](WorkQueue* work) { return [work](std::function<void()> job) { work->Post(std::move(job)); }; };
  // A hello's token that is not in the cache is read on the record-read threads.
  s.rooms->SetSlowTokenLookups(
      [identity = s.identity.get()](const std::string& token) -> std::optional<std::string> {
        const auto principal = identity->AuthenticateCached(token);
        return principal ? std::optional<std::string>(principal->key) : std::nullopt;
      },
      post_to(s.record_work.get()));
  s.router = std::make_unique<HttpRouter>(
      s.settings, *s.records, *s.identity, *s.rooms, s.metrics,
      [work = s.login_work.get()](const std::string& address, std::function<void()> job) { work->Post(address, std::move(job)); },
      post_to(s.identity_work.get()), post_to(s.read_work.get()), post_to(s.record_work.get()));
  auto front_end = std::make_unique<NetworkFrontEnd>(s.settings, *s.rooms, *s.router, s.metrics);
  try {
    s.port = front_end->Start();
  } catch (const std::system_error& e) {
    if (error) *error = e.what();
    const bool in_use = e.code() == std::errc::address_in_use;
    front_end.reset();
    s.router.reset();
    s.record_work.reset();
    s.read_work.reset();
    s.identity_work.reset();
    s.login_work.reset();
    s.directory.reset();
    s.rooms.reset();
    s.identity.reset();
    s.records.reset();
    return in_use ? StartResult::AddressInUse : StartResult::BindError;
  }
  s.front_end = std::move(front_end);
  if (s.directory) {
    // The public address may name the port just bound.
    const std::string url = s.settings.cluster.public_url.empty() ? RoomsUrl() : s.settings.cluster.public_url;
    try {
      s.directory->Start(url);
    } catch (const std::exception& e) {
      if (error) *error = std::string("room directory: ") + e.what();
      Stop();
      return StartResult::DirectoryError;
    }
  }
  spdlog::info("pondra-server listening on {}:{} (database {})", s.settings.listen_address, s.port,
               LoggableStoreAddress(s.settings.db_path));
  return StartResult::Started;
}

void EmbeddedServer::Stop() {
  Impl& s = *impl_;
  if (!s.front_end) return;
  s.front_end->Stop();
  if (s.directory) s.directory->Stop();  // withdraws this node's entries
  // Work still in flight answers into the stopped I/O context, which must outlive it: finish
  // logins and commit queued record writes first, then tear down the rest.
  s.record_work.reset();
  s.read_work.reset();
  s.identity_work.reset();
  s.login_work.reset();
  s.records.reset();
  s.front_end.reset();
  s.router.reset();
  s.rooms.reset();
  s.directory.reset();
  s.identity.reset();
  spdlog::info("pondra-server stopped");
}

bool EmbeddedServer::Running() const { return impl_->front_end != nullptr; }
// 0 before the first successful Start. Stop does not clear it, so the last bound port, and the
// URLs built from it, can still be read afterwards.
uint16_t EmbeddedServer::Port() const { return impl_->port; }
std::string EmbeddedServer::HttpBase() const {
  return "http://" + impl_->settings.listen_address + ":" + std::to_string(impl_->port);
}
std::string EmbeddedServer::RoomsUrl() const {
  return "ws://" + impl_->settings.listen_address + ":" + std::to_string(impl_->port) + "/rooms";
}
const ServerSettings& EmbeddedServer::Settings() const { return impl_->settings; }

}  // namespace pondra::server

namespace pondra::server {

RoomCounts EmbeddedServer::Counts() const {
  if (!impl_->rooms) return {};
  const RoomServiceCounts c = impl_->rooms->Counts();
  return RoomCounts{c.clients, c.rooms, c.active_members, c.inactive_members, c.cached_events, c.cached_bytes, c.property_bytes};
}

}  // namespace pondra::server

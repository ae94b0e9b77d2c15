#pragma once
// What the rooms may keep in memory beyond their members: the bytes of their event caches and of
// their property tables, counted per client address and for the whole server, so that no address
// can take what every room needs. The counters are atomics: the relay path adds to them under a
// room's lock only.
#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "config/server_settings.h"

namespace pondra::server {

// The bytes one client address keeps, shared by its connections and by what they left behind
// (events in a cache, tables of a room it made); it lives as long as any of them.
struct AddressShare {
  std::atomic<std::size_t> cached_bytes{0};
  std::atomic<std::size_t> property_bytes{0};
};
using AddressShareRef = std::shared_ptr<AddressShare>;

class AddressShares {
 public:
  // The same share for every caller with this address while any holds it; "" (no address
  // known) gets a share of its own.
  AddressShareRef Of(const std::string& address);

 private:
  std::mutex mutex_;
  std::unordered_map<std::string, std::weak_ptr<AddressShare>> shares_;
  std::size_t sweep_at_ = 1024;  // forgets the addresses nobody holds when the table reaches this
};

// One server-wide total of bytes with a limit, and a limit for each address's part of it.
class ByteBudget {
 public:
  enum class Verdict { kTaken, kAddressFull, kServerFull };
  ByteBudget(std::size_t total_limit, std::size_t address_limit) : total_limit_(total_limit), address_limit_(address_limit) {}

  Verdict Take(std::atomic<std::size_t>& address_bytes, std::size_t bytes);
  void Give(std::atomic<std::size_t>& address_bytes, std::size_t bytes);
  std::size_t total() const { return total_.load(std::memory_order_relaxed); }
  // Set when the server's limit refused something, until the service made room.
  bool pressed() const { return pressed_.load(std::memory_order_relaxed); }
  void ClearPressure() { pressed_.store(false, std::memory_order_relaxed); }
  // Making room frees this much below the limit, so that one room closed is not one event kept.
  bool AboveLowWater() const { return total() > total_limit_ - total_limit_ / 8; }

 private:
  const std::size_t total_limit_;
  const std::size_t address_limit_;
  std::atomic<std::size_t> total_{0};
  std::atomic<bool> pressed_{false};
};

// The bytes a table entry is counted for: its key and its value as CBOR, rounded up (a header
// of nine bytes for every item), so that a table's count is never below its encoded size.
std::size_t PropertyEntryBytes(const std::string& key, const nlohmann::json& value);

// The room limits this server applies: those given, with a room's properties and its event
// cache cut down where needed so that a joiner's `joined` answer and the replayed cache fit
// in what a reader may have queued (else every joiner of a big room is closed as too slow).
RoomLimits FitRoomStateToReaders(RoomLimits rooms, const ConnectionLimits& connections);

}  // namespace pondra::server

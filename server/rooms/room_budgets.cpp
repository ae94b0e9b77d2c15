#include "rooms/room_budgets.h"

#include <algorithm>

#include <spdlog/spdlog.h>

namespace pondra::server {

AddressShareRef AddressShares::Of(const std::string& address) {
  if (address.empty()) return std::make_shared<AddressShare>();
  std::lock_guard lock(mutex_);
  std::weak_ptr<AddressShare>& entry = shares_[address];
  AddressShareRef share = entry.lock();
  if (!share) {
    share = std::make_shared<AddressShare>();
    entry = share;
  }
  if (shares_.size() >= sweep_at_) {
    std::erase_if(shares_, [](const auto& item) { return item.second.expired(); });
    sweep_at_ = std::max<std::size_t>(1024, shares_.size() * 2);
  }
  return share;
}

ByteBudget::Verdict ByteBudget::Take(std::atomic<std::size_t>& address_bytes, std::size_t bytes) {
  if (address_bytes.fetch_add(bytes, std::memory_order_relaxed) + bytes > address_limit_) {
    address_bytes.fetch_sub(bytes, std::memory_order_relaxed);
    return Verdict::kAddressFull;
  }
  if (total_.fetch_add(bytes, std::memory_order_relaxed) + bytes > total_limit_) {
    total_.fetch_sub(bytes, std::memory_order_relaxed);
    address_bytes.fetch_sub(bytes, std::memory_order_relaxed);
    pressed_.store(true, std::memory_order_relaxed);
    return Verdict::kServerFull;
  }
  return Verdict::kTaken;
}

void ByteBudget::Give(std::atomic<std::size_t>& address_bytes, std::size_t bytes) {
  address_bytes.fetch_sub(bytes, std::memory_order_relaxed);
  total_.fetch_sub(bytes, std::memory_order_relaxed);
}

std::size_t PropertyEntryBytes(const std::string& key, const nlohmann::json& value) {
  constexpr std::size_t kHead = 9;  // the longest CBOR item head
  std::size_t payload = 0;
  if (value.is_string()) {
    payload = value.get_ref<const std::string&>().size();
  } else if (value.is_binary()) {
    payload = value.get_binary().size();
  }
  return kHead + key.size() + kHead + payload;
}

RoomLimits FitRoomStateToReaders(RoomLimits rooms, const ConnectionLimits& connections) {
  // Kept free beside a room's state: the member list's names and whatever live reports reach
  // the joiner in the same write. A client reads messages of up to 8 MiB (`joined` is one).
  constexpr std::size_t kReserveBytes = 64 * 1024;
  constexpr std::size_t kReserveFrames = 192;
  constexpr std::size_t kLargestClientMessage = 8 * 1024 * 1024;
  const std::size_t queued = connections.max_queued_bytes;
  const std::size_t for_state = queued > 2 * kReserveBytes ? queued - kReserveBytes : queued / 2;
  const std::size_t props = rooms.max_property_bytes_per_room, cache = rooms.max_cached_bytes_per_room;
  const std::size_t events = rooms.max_cached_events_per_room;
  if (props + cache > for_state) {
    const auto share = static_cast<long double>(props) / static_cast<long double>(props + cache);
    rooms.max_property_bytes_per_room = static_cast<std::size_t>(share * static_cast<long double>(for_state));
    rooms.max_cached_bytes_per_room = for_state - rooms.max_property_bytes_per_room;
  }
  rooms.max_property_bytes_per_room = std::min(rooms.max_property_bytes_per_room, kLargestClientMessage - kReserveBytes);
  const std::size_t frames = connections.max_queued_frames;
  const std::size_t events_fit = frames > 2 * kReserveFrames ? frames - kReserveFrames : frames / 2;
  rooms.max_cached_events_per_room = std::min(rooms.max_cached_events_per_room, events_fit);
  if (rooms.max_property_bytes_per_room != props || rooms.max_cached_bytes_per_room != cache ||
      rooms.max_cached_events_per_room != events) {
    spdlog::warn(
        "a room's state must fit what a reader may have queued ({} bytes, {} reports): properties cut to {} "
        "bytes a room, the event cache to {} bytes and {} events",
        queued, frames, rooms.max_property_bytes_per_room, rooms.max_cached_bytes_per_room, rooms.max_cached_events_per_room);
  }
  return rooms;
}

}  // namespace pondra::server

#include "app/phone_table.h"

#include "frontend/login_manager.h"

#include <chrono>
#include <thread>

#include "app/application.h"
#include "online/multiplayer_manager.h"
#include "platform/core/log.h"
#include "platform/net/net_loop.h"
#include "platform/net/room_client.h"

namespace pondra {

namespace {
constexpr auto kFenceBound = std::chrono::seconds(5);

// States that lead on to another one by themselves; Fence waits until no phone is in one of them.
bool Transitional(net::ClientState s) {
  return s == net::ClientState::Connecting || s == net::ClientState::Joining || s == net::ClientState::Leaving ||
         s == net::ClientState::Disconnecting;
}
}  // namespace

// Redirects the frame calls to the table, so that an action on one phone advances all of them and
// no world runs ahead of the rest.
class PhoneTable::Member : public HeadlessFixture {
 public:
  Member(PhoneTable& table, HeadlessFixture::Options options) : HeadlessFixture(std::move(options)), table_(table) {}
  void RunFrames(int frames) override { table_.RunFrames(frames); }
  void RunSeconds(double seconds) override { table_.RunSeconds(seconds); }

  MultiplayerManager* Rooms() {
    World::Scope scope(world());
    return MultiplayerManager::Instance();
  }

 private:
  PhoneTable& table_;
};

PhoneTable::PhoneTable(Options options) : options_(std::move(options)) { options_.service.gameTimeIsServiceClock = true; }

PhoneTable::~PhoneTable() {
  // The worlds are still alive here, as phones_ is destroyed only after this body.
  for (auto& phone : phones_) ForgetRoomServiceFor(phone->world());
}

int PhoneTable::AddPhone() {
  HeadlessFixture::Options o;
  const int number = Count() + 1;
  o.name = "phone" + std::to_string(number);
  o.dataFolder = number == 1 ? options_.dataFolder : std::filesystem::path();
  o.seed = options_.seed + static_cast<std::uint64_t>(number - 1);
  o.frameStep = options_.frameStep;
  auto phone = std::make_unique<Member>(*this, o);
  SetRoomServiceFor(phone->world(), options_.service);
  BootGame(phone->world(), AppOptions{});
  // The person at each phone plays as a guest: the login scene's guest button, once it waits.
  phone->world().AddPoller([w = &phone->world()] {
    World::Scope scope(*w);
    if (auto* login = LoginManager::Instance(); login && login->WaitsForPlayer()) login->GuestLogin();
  });
  phones_.push_back(std::move(phone));
  return number;
}

// A number outside 1 to Count() throws std::out_of_range; 0 wraps round to a huge index and throws
// as well.
HeadlessFixture& PhoneTable::Phone(int number) { return *phones_.at(static_cast<std::size_t>(number - 1)); }

bool PhoneTable::Select(int number) {
  if (number < 1 || number > Count()) return false;
  current_ = number - 1;
  return true;
}

World& PhoneTable::GetWorld() { return phones_.at(static_cast<std::size_t>(current_))->world(); }

void PhoneTable::TickAll(double dt) {
  for (auto& phone : phones_) phone->world().Tick(dt);
  Fence();
}

bool PhoneTable::Fence(bool force) {
  std::vector<std::pair<World*, MultiplayerManager*>> rooms;
  std::uint64_t sent = 0;
  for (auto& phone : phones_)
    if (MultiplayerManager* r = phone->Rooms(); r && r->Client() && r->Loop()) {
      rooms.emplace_back(&phone->world(), r);
      sent += r->Client()->FramesSent();
    }
  if (rooms.empty()) return true;
  const auto deadline = std::chrono::steady_clock::now() + kFenceBound;
  auto pollUntil = [&](const std::function<bool()>& done) {
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::size_t handled = 0;
      for (auto& [world, r] : rooms) {
        World::Scope scope(*world);
        handled += r->Loop()->Poll();
      }
      if (handled == 0) std::this_thread::yield();
    }
    return true;
  };
  // A connection, a join or a leave under way finishes before the next frame.
  bool ok = pollUntil([&] {
    for (auto& [world, r] : rooms)
      if (Transitional(r->Client()->State())) return false;
    return true;
  });
  if (ok && (force || sent != sentAtLastFence_)) {
    // Two rounds of pings: the first proves the server has handled (and passed on) everything
    // each phone sent; the second that every phone has read what was passed on to it.
    for (int round = 0; round < 2 && ok; ++round) {
      std::vector<std::uint64_t> want;
      for (auto& [world, r] : rooms) want.push_back(r->Client()->Ping() ? r->Client()->PongsReceived() + 1 : 0);
      ok = pollUntil([&] {
        for (std::size_t i = 0; i < rooms.size(); ++i)
          if (want[i] && rooms[i].second->Client()->PongsReceived() < want[i]) return false;
        return true;
      });
    }
  }
  sentAtLastFence_ = 0;
  for (auto& [world, r] : rooms) sentAtLastFence_ += r->Client()->FramesSent();
  if (!ok) {
    std::string states;
    for (auto& [world, r] : rooms)
      states += " " + world->Name() + ":" + r->Client()->StateName() + "/sent " + std::to_string(r->Client()->FramesSent()) +
                "/pongs " + std::to_string(r->Client()->PongsReceived());
    LogWarning("phone table: the room service did not answer within 5 s; frames go on;" + states);
  }
  return ok;
}

void PhoneTable::RunFrames(int frames) {
  for (int i = 0; i < frames; ++i) TickAll(options_.frameStep);
}

void PhoneTable::RunSeconds(double seconds) {
  if (phones_.empty()) return;
  World& clock = phones_.front()->world();
  // The last step is shortened to end on the target, and the small margin in the loop keeps a
  // rounding remainder from costing an extra tick.
  const double target = clock.Time() + seconds;
  while (clock.Time() < target - 1e-9) TickAll(std::min(options_.frameStep, target - clock.Time()));
}

// The condition is tested before the first frame and again before the deadline is looked at, so
// one that comes true on the last frame still counts.
bool PhoneTable::RunUntil(const std::function<bool()>& condition, double maxSeconds) {
  if (phones_.empty()) return condition();
  World& clock = phones_.front()->world();
  const double deadline = clock.Time() + maxSeconds;
  while (!condition()) {
    if (clock.Time() >= deadline) return false;
    TickAll(options_.frameStep);
  }
  return true;
}

bool PhoneTable::Press(const std::string& path) { return phones_.at(static_cast<std::size_t>(current_))->Press(path); }
bool PhoneTable::TapAt(float x, float y) { return phones_.at(static_cast<std::size_t>(current_))->TapAt(x, y); }
bool PhoneTable::Type(const std::string& path, const std::string& text) {
  return phones_.at(static_cast<std::size_t>(current_))->Type(path, text);
}
void PhoneTable::Back() { phones_.at(static_cast<std::size_t>(current_))->Back(); }
bool PhoneTable::Screenshot(const std::string& file, std::string& message) {
  return phones_.at(static_cast<std::size_t>(current_))->Screenshot(file, message);
}
const std::string& PhoneTable::LastError() const { return phones_.at(static_cast<std::size_t>(current_))->LastError(); }

}  // namespace pondra

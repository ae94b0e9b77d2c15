#pragma once
// Several game worlds ("phones") in one process, ticked together against one room service, as
// one script driver: the console's `phone N` picks which phone the next commands act on; every
// frame runs on all of them. After a frame in which any phone sent something, the table waits
// (bounded) until everything sent has reached every phone, so each phone sees the others' moves
// in the next frame, whatever the machine's speed. Game time is the service clock of these
// worlds (docs/architecture.md, "Clocks").
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "online/room_service.h"
#include "platform/console/script_driver.h"
#include "platform/headless/headless_fixture.h"

namespace pondra {

class PhoneTable : public ScriptDriver {
 public:
  struct Options {
    std::filesystem::path dataFolder;  // phone 1's; the others keep their settings in memory
    std::uint64_t seed = 0x5EED;
    RoomServiceSettings service;  // every phone's room service
    double frameStep = 1.0 / 60.0;
  };
  explicit PhoneTable(Options options);
  ~PhoneTable() override;

  // Boots one more phone (named "phone1", "phone2", ...) at the main menu's start; its number.
  int AddPhone();
  int Count() const { return static_cast<int>(phones_.size()); }
  // 1-based. Its Press, TapAt, Type, Back, RunFrames and RunSeconds run the table's frames; wait
  // with the table's RunUntil, not the phone's (which would tick that phone alone).
  HeadlessFixture& Phone(int number);
  bool Select(int number);  // false for a phone that does not exist
  int Selected() const { return current_ + 1; }

  // Runs frames on every phone until `condition` holds or `maxSeconds` of game time pass.
  bool RunUntil(const std::function<bool()>& condition, double maxSeconds);
  // The wait for what was sent to arrive (see above); false when the service did not answer in
  // time (the frame loop goes on).
  bool Fence(bool force = false);

  // ---- ScriptDriver: frames run on every phone; the rest acts on the selected phone
  World& GetWorld() override;
  void RunFrames(int frames) override;
  void RunSeconds(double seconds) override;
  bool Press(const std::string& path) override;
  bool TapAt(float x, float y) override;
  bool Type(const std::string& path, const std::string& text) override;
  void Back() override;
  bool Screenshot(const std::string& file, std::string& message) override;
  const std::string& LastError() const override;

  class Member;  // a phone whose frames are the table's

 private:
  void TickAll(double dt);
  Options options_;
  std::vector<std::unique_ptr<Member>> phones_;
  int current_ = 0;
  std::uint64_t sentAtLastFence_ = 0;
};

}  // namespace pondra

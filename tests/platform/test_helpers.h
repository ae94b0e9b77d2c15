#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/world.h"
#include "platform/headless/headless_fixture.h"
#include "temp_folder.h"

namespace pondra::test {

// Writes every lifecycle call into a shared journal as "<label>.<call>". The journal must outlive
// the world: the world's end still calls OnDisable and OnDestroy.
class Journal : public Component {
 public:
  Journal(std::vector<std::string>* journal, std::string label) : journal_(journal), label_(std::move(label)) {}
  void Awake() override { Note("Awake"); }
  void OnEnable() override { Note("OnEnable"); }
  void Start() override { Note("Start"); }
  void Update() override { Note("Update"); }
  void OnDisable() override { Note("OnDisable"); }
  void OnDestroy() override { Note("OnDestroy"); }
  void OnPointerDown() override { Note("OnPointerDown"); }
  void Note(const std::string& what) { journal_->push_back(label_ + "." + what); }

 private:
  std::vector<std::string>* journal_;
  std::string label_;
};

// A component that only owns routines.
struct RoutineHost : Component {};

// Waits `each` seconds `count` times, writing the game time after every wait.
inline Routine TimedSteps(std::vector<double>* times, int count, double each) {
  for (int i = 0; i < count; ++i) {
    co_await WaitForSeconds(each);
    times->push_back(World::Current().Time());
  }
}

}  // namespace pondra::test

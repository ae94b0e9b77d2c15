#pragma once

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/world.h"
#include "platform/headless/headless_fixture.h"

namespace pondra::test {

// A fresh folder under the system temp folder, removed when the object goes.
class TempFolder {
 public:
  TempFolder() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() / ("pondra-test-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Writes every lifecycle call into a shared journal as "<label>.<call>".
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


}  // namespace pondra::test

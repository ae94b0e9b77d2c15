#pragma once
// One phone started as on a device, against a real pondra-server on an ephemeral loopback port:
// the login scene, its buttons and its window, and the server's records seen from outside.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "accounts/score_manager.h"
#include "app/application.h"
#include "frontend/login_manager.h"
#include "frontend/main_screen.h"
#include "frontend/stack_manager.h"
#include "online/multiplayer_manager.h"
#include "online/room_service.h"
#include "platform/core/log.h"
#include "platform/headless/headless_fixture.h"
#include "platform/net/net_loop.h"
#include "platform/net/rest_client.h"
#include "server_harness.h"
#include "server_side.h"
#include "temp_folder.h"

namespace pondra::test {

inline constexpr const char* kDeviceId = "00112233445566778899aabb0a1b2c3d";

// Writes the device identifier the game reads from its data folder.
inline void WriteDeviceId(const std::filesystem::path& folder, const std::string& id) {
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "device-id") << id << "\n";
}

class LoginGame {
 public:
  LoginGame(const std::string& roomsUrl, const std::filesystem::path& dataFolder) : f_(Options(dataFolder)) {
    SetStderrLevel(std::getenv("LOGIN_TEST_LOG") ? LogLevel::Info : LogLevel::Error);
    SetRoomServiceFor(f_.world(), RoomServiceSettings{roomsUrl, false});
    BootGame(f_.world(), AppOptions{});
  }
  ~LoginGame() {
    // As the game's exit does: the record writes under way are answered first (a bounded wait).
    if (!stopsAbruptly_) WaitReal([&] { return !ScoreManager::instace() || !ScoreManager::instace()->WritesPending(); });
    ForgetRoomServiceFor(f_.world());
  }
  // The game goes as a killed process would: nothing more runs, no answer is waited for.
  void StopAbruptlyAtTheEnd() { stopsAbruptly_ = true; }

  static HeadlessFixture::Options Options(const std::filesystem::path& dataFolder) {
    HeadlessFixture::Options o;
    o.dataFolder = dataFolder;
    return o;
  }

  // Frames until `done` holds or 5 s of real time pass: the network answers in its own time.
  bool WaitReal(const std::function<bool()>& done, double seconds = 5) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    while (!Holds(done)) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      f_.RunFrames(1);
    }
    return true;
  }
  bool Holds(const std::function<bool()>& done) {
    World::Scope scope(f_.world());
    return done();
  }
  template <class F>
  auto On(F f) {
    World::Scope scope(f_.world());
    return f();
  }

  HeadlessFixture& f() { return f_; }
  World& world() { return f_.world(); }
  LoginManager* login() {
    return On([] { return LoginManager::Instance(); });
  }
  ScoreManager* score() {
    return On([] { return ScoreManager::instace(); });
  }
  StackManager* stack() {
    return On([] { return StackManager::Instance(); });
  }
  MultiplayerManager* rooms() {
    return On([] { return MultiplayerManager::Instance(); });
  }
  bool OnMainMenu() {
    return On([] { return MainScreen::instace() != nullptr; });
  }
  std::string Stored(const std::string& key) { return world().Store().GetString(key, "<none>"); }
  // The guest token kept for the records server in use.
  std::string StoredGuestToken() { return Stored(GuestTokenKey(score()->FirebaseURL)); }

  // The login scene shows its buttons: the connection was reported and the cover is gone.
  bool LoginButtonsShown() {
    return WaitReal([&] {
      Node* cover = world().Find("LoadingPanel");
      return LoginManager::Instance() && cover && !cover->ActiveSelf();
    });
  }
  bool ButtonsUsable() {
    Node* guest = world().Find("GuestLoginButton");
    Node* account = world().Find("FaceBookLoginButton");
    return guest && account && guest->button->interactable && account->button->interactable;
  }
  std::string Text(const std::string& path) {
    Node* n = world().Find(path);
    return n && n->text ? n->text->text : std::string("<none>");
  }
  // Opens the account window and submits a name and a password.
  ::testing::AssertionResult AccountLogin(const std::string& name, const std::string& password) {
    if (!f_.Press("FaceBookLoginButton")) return ::testing::AssertionFailure() << f_.LastError();
    f_.RunFrames(1);
    if (!f_.Type("AccountLogin/Content/Name", name)) return ::testing::AssertionFailure() << f_.LastError();
    if (!f_.Type("AccountLogin/Content/Password", password)) return ::testing::AssertionFailure() << f_.LastError();
    if (!f_.Press("AccountLogin/Content/LoginButton")) return ::testing::AssertionFailure() << f_.LastError();
    return ::testing::AssertionSuccess();
  }

 private:
  HeadlessFixture f_;
  bool stopsAbruptly_ = false;
};

}  // namespace pondra::test

#pragma once
// Phones at one table: several game worlds in this process against a real pondra-server on an
// ephemeral loopback port, driven through their menus as people would.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "accounts/score_manager.h"
#include "app/console_online.h"
#include "app/phone_table.h"
#include "app/room_service_setup.h"
#include "frontend/main_screen.h"
#include "frontend/stack_manager.h"
#include "match/gameplay.h"
#include "match/get_current_index.h"
#include "online/multiplayer_manager.h"
#include "online/online_game_play.h"
#include "online/start_online_game.h"
#include "platform/core/log.h"
#include "platform/net/room_client.h"
#include "temp_folder.h"

namespace pondra::test {

// Token path indexes of one member, tokens 1 to 4.
using TokenIndexes = std::vector<int>;

class OnlineTable {
 public:
  // `server`: "" for a server of this test on an ephemeral port, else a --server text.
  explicit OnlineTable(int phones, const std::string& server = "") {
    SetStderrLevel(LogLevel::Error);
    service_ = std::make_unique<RoomServiceRun>(server, dir_.Path(), 0, true);
    PhoneTable::Options o;
    o.dataFolder = dir_.Path() / "phone1";
    o.service = service_->Settings();
    table_ = std::make_unique<PhoneTable>(o);
    for (int i = 0; i < phones; ++i) table_->AddPhone();
    if (server.empty()) ready = WaitReal([&] { return AllOnMenuAndConnected(); });
  }

  // Runs frames until `done` holds or 5 s of real time pass: for what the network does in its
  // own time (a connection made or lost), not for game time.
  bool WaitReal(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      table_->RunFrames(1);
    }
    return true;
  }
  void StopServer() { service_->StopEmbedded(); }

  PhoneTable& table() { return *table_; }
  HeadlessFixture& phone(int n) { return table_->Phone(n); }
  World& world(int n) { return table_->Phone(n).world(); }
  int Count() const { return table_->Count(); }
  std::string RoomsUrl() const { return service_->Settings().url; }

  template <class F>
  auto On(int n, F f) {
    World::Scope scope(world(n));
    return f();
  }
  MatchEngine* Rules(int n) {
    return On(n, [] {
      auto* o = OnlineGamePlay::Instance();
      return o ? o->Rules() : nullptr;
    });
  }
  OnlineGamePlay* Online(int n) {
    return On(n, [] { return OnlineGamePlay::Instance(); });
  }
  StartOnlineGame* Turns(int n) {
    return On(n, [] { return StartOnlineGame::Instance(); });
  }
  MultiplayerManager* Rooms(int n) {
    return On(n, [] { return MultiplayerManager::Instance(); });
  }
  net::RoomClient& Client(int n) { return *Rooms(n)->Client(); }
  int Turn(int n) {
    return On(n, [] {
      auto* t = StartOnlineGame::Instance();
      return t && t->turnManager ? t->turnManager->Turn() : 0;
    });
  }
  bool Logged(int n, const std::string& text) { return world(n).HasLogLine(text); }
  int CountLogged(int n, const std::string& text) {
    int count = 0;
    for (auto& e : world(n).Logs()) count += e.text.find(text) != std::string::npos;
    return count;
  }
  // The names of the windows on phone n's window stack, bottom first.
  std::vector<std::string> StackNames(int n) {
    return On(n, [] {
      std::vector<std::string> names;
      for (auto& w : StackManager::Instance()->stack) names.push_back(w ? w->Name() : "<gone>");
      return names;
    });
  }
  std::vector<std::string> Toasts(int n) { return phone(n).backend().toasts; }
  // A result screen is up. It sets its text when it starts: in the frame after it appeared when
  // what ended the match arrived while the table waited for the network between frames. A test
  // that reads the text waits for ShowsResult.
  bool HasResult(int n) { return world(n).Find("Canvas/WinningScreen") != nullptr; }
  bool ShowsResult(int n) { return !ResultText(n).empty(); }
  std::string ResultText(int n) {
    Node* r = world(n).Find("Canvas/WinningScreen/Content/Result");
    return r && r->text ? r->text->text : std::string();
  }

  bool AllOnMenuAndConnected() {
    for (int n = 1; n <= Count(); ++n) {
      if (!On(n, [] { return MainScreen::instace() != nullptr; })) return false;
      MultiplayerManager* rooms = Rooms(n);
      if (!rooms || !rooms->IsConnectedAndReady()) return false;
      // A new guest's first record is on its way: the other phones read it once a match starts.
      if (On(n, [] {
            auto* score = ScoreManager::instace();
            return score && score->WritesPending();
          }))
        return false;
    }
    return true;
  }

  // ---- the menu paths of a person
  ::testing::AssertionResult StartRandom(int n, int size, int colour = 1) {
    if (!phone(n).Press("Canvas/MainMenu/PlayOnline")) return ::testing::AssertionFailure() << phone(n).LastError();
    if (colour != 1) {
      static const char* kColours[] = {"Red", "Yellow", "Blue", "Green"};
      if (!phone(n).Press(std::string("Canvas/SelectPlayer/Content/") + kColours[colour - 1]))
        return ::testing::AssertionFailure() << phone(n).LastError();
    }
    if (!phone(n).Press(size == 2 ? "Canvas/SelectPlayer/Content/TwoPlayer" : "Canvas/SelectPlayer/Content/FourPlayer"))
      return ::testing::AssertionFailure() << phone(n).LastError();
    return ::testing::AssertionSuccess();
  }
  // Creates a private room from the friends window; the code shown, or "".
  std::string CreatePrivate(int n, int size) {
    if (!phone(n).Press("Canvas/MainMenu/PlayWithFriends")) return "";
    if (size == 4 && !phone(n).Press("Canvas/SelectPlayer/Content/FourPlayer")) return "";
    if (!phone(n).Press("Canvas/SelectPlayer/Content/CreateButton")) return "";
    Node* code = world(n).Find("Canvas/RoomCode/Content/UpdateText");
    return code && code->text ? code->text->text : "";
  }
  ::testing::AssertionResult JoinPrivate(int n, int size, const std::string& code) {
    if (!phone(n).Press("Canvas/MainMenu/PlayWithFriends")) return ::testing::AssertionFailure() << phone(n).LastError();
    if (size == 4 && !phone(n).Press("Canvas/SelectPlayer/Content/FourPlayer"))
      return ::testing::AssertionFailure() << phone(n).LastError();
    if (!phone(n).Press("Canvas/SelectPlayer/Content/JoinButton")) return ::testing::AssertionFailure() << phone(n).LastError();
    if (!phone(n).Type("Canvas/JoinGame/Content/InputField", code)) return ::testing::AssertionFailure() << phone(n).LastError();
    if (!phone(n).Press("Canvas/JoinGame/Content/YES")) return ::testing::AssertionFailure() << phone(n).LastError();
    return ::testing::AssertionSuccess();
  }
  bool WaitAllRunning(double seconds = 10) {
    return table_->RunUntil(
        [&] {
          for (int n = 1; n <= Count(); ++n)
            if (Turn(n) < 1) return false;
          return true;
        },
        seconds);
  }

  // The name label of `seat` on phone n ("<none>" without one).
  std::string SeatLabel(int n, Player seat) {
    Node* label = world(n).Find("Canvas/Gameplay/Content/PlayerNamePanel/" + PlayerTag(seat) + "/Text");
    return label && label->text ? label->text->text : std::string("<none>");
  }
  // The room-wide number that owns the current turn on phone n (four-player rooms), 0 for none.
  int TurnOwner(int n) {
    OnlineGamePlay* g = Online(n);
    const bool flags[] = {g->GlobalPlayer1, g->GlobalPlayer2, g->GlobalPlayer3, g->GlobalPlayer4};
    for (int k = 0; k < 4; ++k)
      if (flags[k]) return k + 1;
    return 0;
  }
  // The local "PlayerNumber" of phone n, 0 before it is known.
  int LocalNumber(int n) {
    return On(n, [] {
      auto* t = StartOnlineGame::Instance();
      return t ? t->LocalPlayerNumber().value_or(0) : 0;
    });
  }

  // ---- boards, by member
  // The seat a member of the room sits at on phone n, worked out from the members' numbers.
  std::map<int, Player> ExpectedSeats(int n) {
    std::map<int, Player> seats;
    const net::RoomInfo* room = Client(n).CurrentRoom();
    if (!room) return seats;
    const int local = Client(n).LocalActor();
    auto numberOf = [](const net::MemberInfo& m) {
      auto* v = net::Find<std::int32_t>(m.properties, "PlayerNumber");
      return v ? *v : 0;
    };
    const int L = numberOf(room->members.at(local));
    for (auto& [actor, m] : room->members) {
      if (room->options.max_players == 2)
        seats[actor] = actor == local ? Player::Player1 : Player::Player3;
      else
        seats[actor] = static_cast<Player>(((numberOf(m) - L) % 4 + 4) % 4);
    }
    return seats;
  }
  // Every member's token indexes as phone n shows them.
  std::map<int, TokenIndexes> BoardByMember(int n) {
    std::map<int, TokenIndexes> board;
    MatchEngine* g = Rules(n);
    if (!g) return board;
    for (auto& [actor, seat] : ExpectedSeats(n)) {
      TokenIndexes indexes;
      for (Node* t : g->TokensOf(seat)) indexes.push_back(KookariIndex(t));
      board[actor] = indexes;
    }
    return board;
  }
  // Puts a member's token at `index` on every phone (each at that member's seat there).
  void PlaceEverywhere(int actor, int token, int index) {
    for (int n = 1; n <= Count(); ++n) {
      auto seats = ExpectedSeats(n);
      On(n, [&] {
        MatchEngine* g = OnlineGamePlay::Instance()->Rules();
        g->PlaceKookari(g->TokensOf(seats.at(actor))[static_cast<std::size_t>(token - 1)], index);
      });
    }
  }

  // One step of the person on phone n: press the own die, or tap the first movable token.
  bool PlayOwnSeat(int n) { return PlayOwnOnlineSeat(phone(n), world(n)); }
  // Plays on (each of `phones` playing its own seat) until `done` holds or 5 s of real time
  // pass, game time kept to the wall clock's pace: for what the service does on its wall clock
  // (a departed member removed after the room's time-to-live) while the match goes on, which in
  // unpaced game time would run through the whole match meanwhile.
  bool PlayOnAtWallClockUntil(const std::vector<int>& phones, const std::function<bool()>& done) {
    const auto wallStart = std::chrono::steady_clock::now();
    const double gameStart = world(1).Time();
    return WaitReal([&] {
      const std::chrono::duration<double> played(world(1).Time() - gameStart);
      std::this_thread::sleep_until(wallStart + std::chrono::duration_cast<std::chrono::steady_clock::duration>(played));
      for (int n : phones) PlayOwnSeat(n);
      return done();
    });
  }

  // Plays every phone's own seat until each shows a result; after every turn begins, every
  // phone's board must be the same member by member. Counts the turns checked.
  ::testing::AssertionResult PlayToResult(double maxSeconds = 1800) {
    int lastTurn = Turn(1);
    const double deadline = world(1).Time() + maxSeconds;
    while (true) {
      bool all = true;
      for (int n = 1; n <= Count(); ++n) all = all && HasResult(n);
      if (all) break;
      if (world(1).Time() > deadline) return ::testing::AssertionFailure() << "no result on every phone by turn " << lastTurn;
      if (Turn(1) != lastTurn) {
        lastTurn = Turn(1);
        ++turnsChecked;
        auto first = BoardByMember(1);
        for (int n = 2; n <= Count(); ++n)
          if (BoardByMember(n) != first)
            return ::testing::AssertionFailure() << "phone " << n << "'s board differs at turn " << lastTurn;
      }
      bool pressed = false;
      for (int n = 1; n <= Count(); ++n) pressed = PlayOwnSeat(n) || pressed;
      if (!pressed) table_->RunFrames(1);
    }
    table_->RunFrames(2);
    return ::testing::AssertionSuccess();
  }

  bool ready = false;
  int turnsChecked = 0;

 private:
  TempFolder dir_;
  std::unique_ptr<RoomServiceRun> service_;
  std::unique_ptr<PhoneTable> table_;
};

}  // namespace pondra::test

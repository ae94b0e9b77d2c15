#pragma once
// The 15-second turn clock of the online board: the ring of the seat to move drains, in the
// last 2 seconds the person at this phone can no longer act, and when the time is up the turn
// ends here as if the roll had been used. Every time-up colours one of that seat's time-out
// markers red; the local player's third takes the player out of the match.
//
// The clock reads the turn protocol's clock (the elapsed time of the room's turn), not its own
// sum of frame times: a clock started when a turn begins counts from the turn's start time, so
// every phone's ring shows the same time and every phone's time-up falls in the same frame of a
// table of phones. A restart within the same turn (an extra roll) counts from the moment this
// phone makes it. Without a room the clock stands still.
//
// The same component keeps the four player panels of the board (online_player_panels.cpp): each
// seat's name label and picture, filled from the players' records on the record store, and the
// button that opens the player-information window of the seat.
//
// Template: {"type": "OnlineTimer", "Player1Timer": PATH, ... "Player4Timer": PATH,
//            "Player1TimeOut": [PATH, ...], ... "Player4TimeOut": [PATH, ...],
//            "Player1": LABEL PATH, ..., "Player1Profile": PATH, ..., "PlayerInfo1": BUTTON PATH, ...}
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "accounts/user_information.h"
#include "match/player.h"
#include "platform/core/component.h"
#include "platform/core/ref.h"
#include "platform/core/world.h"

namespace pondra {

class OnlineGamePlay;
class TurnManager;

class OnlineTimer : public Component, public ClassInstance<OnlineTimer> {
 public:
  static constexpr float kTurnSeconds = 15;
  static constexpr float kControlGoneSeconds = 2;
  static constexpr int kLocalTimeOutsAllowed = 3;

  enum class ClockStep { Runs, ControlGone, TimeUp };
  // What the clock does at `remaining` seconds: the time is up below 0 (not at 0), and control
  // is taken below 2.
  static ClockStep StepAt(float remaining);

  void Configure(const nlohmann::json& params) override;
  void Awake() override;
  void Start() override;
  void Update() override;
  // The running clock brought to the room's time now: its ring, and control taken or the time
  // up when due. A departure takes a due time-up first: it cannot come before the time-up that
  // caused it, whatever the order of the frame.
  void RunClock();

  void StartPlayerTimer(Player Turn);
  void StopTimer(Player Turn);
  void UpdateTimerUI();
  void TurnChangeDueToTimer();
  void TakeControlFromUser();
  void UpdateTimerInfo();

  // Seat k's parts (k = 1 to 4), for callers outside the board and the console.
  Node* TimerOf(Player seat) const;
  std::int32_t TimeOutCount(Player seat) const;

  // ---- the player panels (online_player_panels.cpp)
  // Asks the record store for the record under `AccessToken` (the other player's "Info") and,
  // when it arrives, fills the panel of the seat of the player numbered `RemoteID` on this phone
  // (numbered `LocalID`). A record that cannot be read is logged and the panel stays as it was.
  void AssignNaming(const std::string& AccessToken, int RemoteID, int LocalID);
  void UpdateUserInfo(const UserInformation& Info, int RemoteID, int LocalID);
  // The picture of a record: the menu's guest picture for "Guest", else the one of the server's
  // picture endpoint for the id `AccessToken`, into `Profile` once it arrives.
  void LoadFBDP(const std::string& userID, const std::string& AccessToken, Node* Profile);
  // The own seat's panel shows the main menu's name and picture (every frame, in a room).
  void RefreshLocalPanel();
  // A mark shown on the seat's name label in place of its name ("Left"); "" takes it away and
  // the name shows again. A record arriving later does not cover the mark.
  void SetSeatMark(Player seat, const std::string& mark);
  Node* NameLabelOf(Player seat) const;  // seat k's name label, or null
  Node* PictureOf(Player seat) const;    // seat k's picture, or null

  std::array<Ref<Node>, 4> PlayerLabel;       // Player1 ... Player4: the name labels
  std::array<Ref<Node>, 4> PlayerProfile;     // Player1Profile ... Player4Profile
  std::array<Ref<Node>, 4> PlayerInfoButton;  // PlayerInfo1 ... PlayerInfo4

  std::array<Ref<Node>, 4> PlayerTimer;                 // Player1Timer ... Player4Timer
  std::array<std::vector<Ref<Node>>, 4> PlayerTimeOut;  // Player1TimeOut ... Player4TimeOut
  std::array<std::int32_t, 4> PlayerTimeOutCnt{};       // Player1TimeOutCnt ... Player4TimeOutCnt
  float TimerValue = kTurnSeconds;
  bool IsTimerStart = false;
  Player CurrentTurn = Player::Player1;

 private:
  OnlineGamePlay* Game() const;
  TurnManager* Protocol() const;
  void ShowRing(int seat, bool shown, float fill);
  void ConfigurePanels(const nlohmann::json& params);
  void FindPanels();
  void ShowSeatName(int seat);  // seat 2 to 4: the menu's name, unless marked or still unknown

  std::array<std::string, 4> timerPaths_;
  std::array<std::vector<std::string>, 4> timeOutPaths_;
  std::int32_t startedInTurn_ = 0;  // the room's turn in which the clock last started
  double startedAtElapsed_ = 0;     // the turn's elapsed time at that start (0 at a turn's begin)
  std::array<std::string, 4> labelPaths_, profilePaths_, infoPaths_;
  std::array<std::string, 4> marks_;
};

}  // namespace pondra

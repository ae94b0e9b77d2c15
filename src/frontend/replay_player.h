#pragma once

#include <string>

#include "match/match_log.h"
#include "platform/core/component.h"
#include "platform/core/ref.h"
#include "platform/core/world.h"

namespace pondra {

// What the replay list says about a log that does not fit its board.
std::string ReplayUnfitMessage(const std::string& why);

// Plays `log` from the replay list: the list leaves the window stack and a board of the log's
// mode takes its place (the main menu's SetUpReplayBoard), watched by a ReplayPlayer. False when
// there is no main menu to set the board up.
bool StartReplay(MatchLog log);
// The back key on a replay's board or its result screen: leaves the replay to the list. False
// when no replay is showing (the key then does what it always does).
bool LeaveReplay();

// Watches a logged match played again on its board (MatchReplay does the playing). Over the
// board lies the banner "Replay" (template "Gameplay/ReplayBanner", a window of its own
// beside the board, so taps and play keys never reach the board under it): its back button,
// pause (the board's game time stands still) and the speeds 1x, 4x and 16x (the world's time
// scale). The board's own back, settings and coin buttons are hidden. The match's end shows its
// result screen as the match did, without "Play again" or "Save replay"; the main menu keeps
// the board out of the record, the saved match and the dice statistics. A log that does not
// fit the board (a roll the board cannot play, another final board) returns to the list saying
// so.
//
// Added by code: StartReplay(log).
class ReplayPlayer : public Component, public ClassInstance<ReplayPlayer> {
 public:
  static constexpr double kSpeeds[] = {1, 4, 16};

  void Watch(MatchLog log);
  void Awake() override { ReplaceAsInstance(); }
  void Start() override;
  void Update() override;
  void OnDestroy() override;

  void SetSpeed(double speed);
  void TogglePause();
  // Back to the replay list with `message` on it ("" for none).
  void Leave(const std::string& message);

  double Speed() const { return speed_; }
  bool Paused() const { return paused_; }
  bool Leaving() const { return leaving_; }
  Node* Banner() const { return banner_.Get(); }

 private:
  void ShowControls();
  // The banner over the board's top, or at the top of the left column when the screen is wider
  // than tall.
  void LayOut();
  void ShowProgress();
  void HideResultExtras();

  MatchLog log_;
  Ref<Node> banner_;
  double speed_ = 1;
  bool paused_ = false;
  bool leaving_ = false;
  bool ended_ = false;
  bool extrasHidden_ = false;
};

}  // namespace pondra

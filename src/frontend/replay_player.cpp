#include "frontend/replay_player.h"

#include "frontend/main_screen.h"
#include "frontend/stack_manager.h"
#include "frontend/ui_helpers.h"
#include "match/gameplay.h"
#include "match/match_replay.h"
#include "platform/core/log.h"
#include "platform/core/node.h"
#include "platform/core/platform_services.h"

namespace pondra {

std::string ReplayUnfitMessage(const std::string& why) { return "This replay does not fit its board: " + why; }

bool StartReplay(MatchLog log) {
  MainScreen* menu = MainScreen::instace();
  if (!menu) return false;
  if (StackManager* stack = StackManager::Instance())
    if (Node* top = stack->Peek(); top && top->Name() == "Replays") PopAndDestroy(*stack);
  Node* board = menu->SetUpReplayBoard(log);
  if (!board) return false;
  LogInfo("replay: " + log.mode + ", " + std::to_string(log.rolls.size()) + " rolls");
  board->AddComponent<ReplayPlayer>()->Watch(std::move(log));
  return true;
}

bool LeaveReplay() {
  ReplayPlayer* player = ReplayPlayer::Instance();
  if (!player || player->Leaving()) return false;
  player->Leave("");
  return true;
}

void ReplayPlayer::Watch(MatchLog log) {
  log_ = log;
  GetNode().AddComponent<MatchReplay>()->Play(std::move(log));
}

void ReplayPlayer::Start() {
  Node& board = GetNode();
  for (const char* own : {"Content/BackButton", "Content/Setting", "Content/Coin Status"})
    if (Node* n = board.Find(own)) n->SetActive(false);
  Node* banner = GetWorld().Instantiate("Gameplay/ReplayBanner", board.Parent(), "ReplayBanner");
  if (!banner) return;
  banner->SetSiblingIndex(board.SiblingIndex() + 1);  // right over the board, under any window
  banner_ = banner->AsRef();
  BindButton(banner, "Bar/Back", CloseTopWindow);
  BindButton(banner, "Bar/Pause", [this] { TogglePause(); });
  for (double speed : kSpeeds)
    BindButton(banner, "Bar/Speed" + std::to_string(static_cast<int>(speed)), [this, speed] { SetSpeed(speed); });
  ShowControls();
  ShowProgress();
}

void ReplayPlayer::OnDestroy() {
  GetWorld().SetTimeScale(1);
  if (Node* banner = banner_.Get()) GetWorld().Destroy(banner);
}

void ReplayPlayer::SetSpeed(double speed) {
  speed_ = speed;
  if (!ended_) GetWorld().SetTimeScale(speed);
  ShowControls();
}

void ReplayPlayer::TogglePause() {
  paused_ = !paused_;
  GetWorld().SetPaused(GetNode(), paused_);  // the walks, the dice and the computer's turns
  if (auto* replay = GetNode().GetComponent<MatchReplay>()) replay->enabled = !paused_;  // the logged rolls
  ShowControls();
}

void ReplayPlayer::ShowControls() {
  Node* banner = banner_.Get();
  if (!banner) return;
  SetLabel(banner->Find("Bar/Pause/Text"), paused_ ? "Play" : "Pause");
  for (double speed : kSpeeds)
    if (Node* button = banner->Find("Bar/Speed" + std::to_string(static_cast<int>(speed))); button && button->image)
      Color::Parse(speed == speed_ ? "#E8890CFF" : "#3C6E9FFF", button->image->color);  // the speed in use stands out
}

void ReplayPlayer::LayOut() {
  Node* banner = banner_.Get();
  Node* bar = banner ? banner->Find("Bar") : nullptr;
  Node* progress = banner ? banner->Find("Progress") : nullptr;
  if (!bar || !progress) return;
  const Vec2 canvas = GetWorld().Platform().CanvasSize();
  if (canvas.x > canvas.y) {
    // Sideways the board is as tall as the screen: the banner takes the top of the left column.
    const float scale = 0.8f, x = -canvas.x / 2 + 20 + 360 * scale;
    bar->anchoredPosition = {x, canvas.y / 2 - 70, 0};
    bar->localScale = {scale, scale, 1};
    progress->anchoredPosition = {x, canvas.y / 2 - 135, 0};
  } else {
    bar->anchoredPosition = {0, 495, 0};
    bar->localScale = {1, 1, 1};
    progress->anchoredPosition = {0, 432, 0};
  }
}

void ReplayPlayer::ShowProgress() {
  auto* replay = GetNode().GetComponent<MatchReplay>();
  Node* banner = banner_.Get();
  if (!replay || !banner) return;
  std::string text = "Roll " + std::to_string(replay->RollsPlayed()) + " of " + std::to_string(log_.rolls.size());
  if (paused_) text += ", paused";
  if (ended_) text = "End of the replay";
  SetLabel(banner->Find("Progress"), text);
}

void ReplayPlayer::HideResultExtras() {
  Node* parent = GetNode().Parent();
  Node* result = parent ? parent->Find("WinningScreen") : nullptr;
  if (!result) return;
  // The replay is no match of this phone's to play again or to save again.
  for (const char* extra : {"Content/Extras/PlayAgain", "Content/Extras/SaveReplay"})
    if (Node* n = result->Find(extra)) n->SetActive(false);
  extrasHidden_ = true;
}

void ReplayPlayer::Update() {
  if (leaving_) return;
  LayOut();
  if (!extrasHidden_) HideResultExtras();
  auto* replay = GetNode().GetComponent<MatchReplay>();
  if (!replay) return;
  if (!ended_ && replay->Done()) {
    ended_ = true;
    GetWorld().SetTimeScale(1);  // the result screen comes at its own pace
    if (replay->Diverged()) return Leave(ReplayUnfitMessage(replay->Problem()));
    if (auto* game = GetNode().GetComponent<Gameplay>(); game && log_.final && BoardIndices(*game) != *log_.final)
      return Leave(ReplayUnfitMessage("the final board differs from the log's"));
  }
  ShowProgress();
}

void ReplayPlayer::Leave(const std::string& message) {
  if (leaving_) return;
  leaving_ = true;
  World& world = GetWorld();
  world.SetTimeScale(1);
  if (paused_) world.SetPaused(GetNode(), false);
  if (Node* banner = banner_.Get()) world.Destroy(banner);
  if (StackManager* stack = StackManager::Instance()) stack->ReturnToMainMenu();
  if (MainScreen* menu = MainScreen::instace()) menu->OpenReplays(message);
}

}  // namespace pondra

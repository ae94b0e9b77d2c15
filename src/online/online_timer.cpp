#include "online/online_timer.h"

#include <algorithm>

#include "online/multiplayer_manager.h"
#include "online/online_game_play.h"
#include "online/start_online_game.h"
#include "online/turn_manager.h"
#include "platform/core/component_settings.h"
#include "platform/core/log.h"
#include "platform/core/node.h"

namespace pondra {

namespace {
const Color kTimeOutRed{255, 0, 0, 255};

bool IsBoardSeat(Player seat) {
  const int k = static_cast<int>(seat);
  return k >= 0 && k < 4;
}
}  // namespace

OnlineTimer::ClockStep OnlineTimer::StepAt(float remaining) {
  if (remaining < 0) return ClockStep::TimeUp;
  if (remaining < kControlGoneSeconds) return ClockStep::ControlGone;
  return ClockStep::Runs;
}

void OnlineTimer::Configure(const nlohmann::json& params) {
  for (int k = 0; k < 4; ++k) {
    const std::string seat = "Player" + std::to_string(k + 1);
    ReadSetting(params, (seat + "Timer").c_str(), timerPaths_[static_cast<std::size_t>(k)]);
    AppendTextSettings(params, (seat + "TimeOut").c_str(), timeOutPaths_[static_cast<std::size_t>(k)]);
  }
  ConfigurePanels(params);
}

void OnlineTimer::Awake() {
  RegisterAsInstance();
  Node& root = GetNode();
  for (std::size_t k = 0; k < 4; ++k) {
    if (!timerPaths_[k].empty()) {
      if (Node* ring = root.Find(timerPaths_[k]))
        PlayerTimer[k] = ring->AsRef();
      else
        LogError("OnlineTimer: the board has no '" + timerPaths_[k] + "'");
    }
    PlayerTimeOut[k].clear();
    for (auto& path : timeOutPaths_[k]) {
      Node* marker = root.Find(path);
      if (!marker) LogError("OnlineTimer: the board has no '" + path + "'");
      PlayerTimeOut[k].push_back(marker ? marker->AsRef() : Ref<Node>());
    }
    // The markers show on the online board only: their row is hidden in the template.
    if (!PlayerTimeOut[k].empty())
      if (Node* first = PlayerTimeOut[k].front().Get(); first && first->Parent()) first->Parent()->SetActive(true);
  }
  FindPanels();
}

OnlineGamePlay* OnlineTimer::Game() const {
  if (auto* g = GetNode().GetComponent<OnlineGamePlay>()) return g;
  return OnlineGamePlay::Instance();
}

TurnManager* OnlineTimer::Protocol() const {
  auto* turns = GetNode().GetComponent<StartOnlineGame>();
  if (!turns) turns = StartOnlineGame::Instance();
  return turns ? turns->turnManager : nullptr;
}

Node* OnlineTimer::TimerOf(Player seat) const {
  return IsBoardSeat(seat) ? PlayerTimer[static_cast<std::size_t>(seat)].Get() : nullptr;
}

std::int32_t OnlineTimer::TimeOutCount(Player seat) const {
  return IsBoardSeat(seat) ? PlayerTimeOutCnt[static_cast<std::size_t>(seat)] : 0;
}

void OnlineTimer::ShowRing(int seat, bool shown, float fill) {
  Node* ring = PlayerTimer[static_cast<std::size_t>(seat)].Get();
  if (!ring) return;
  if (ring->image) ring->image->fillAmount = fill;
  if (ring->ActiveSelf() != shown) ring->SetActive(shown);
}

// ---------------------------------------------------------------- start and stop

void OnlineTimer::StartPlayerTimer(Player Turn) {
  IsTimerStart = true;
  TimerValue = kTurnSeconds;
  if (TurnManager* protocol = Protocol()) {
    const std::int32_t turn = protocol->Turn();
    // A new turn counts from its start time, as every phone does; a restart in the same turn
    // (an extra roll) from now: the earlier part of the turn does not count.
    startedAtElapsed_ = turn == startedInTurn_ ? protocol->ElapsedTimeInTurn() : 0.0;
    startedInTurn_ = turn;
  }
  if (!IsBoardSeat(Turn)) return;
  for (int k = 0; k < 4; ++k) ShowRing(k, k == static_cast<int>(Turn), 1);
  CurrentTurn = Turn;
}

void OnlineTimer::StopTimer(Player Turn) {
  IsTimerStart = false;
  if (IsBoardSeat(Turn)) ShowRing(static_cast<int>(Turn), false, 0);
}

// ---------------------------------------------------------------- per frame

void OnlineTimer::Update() {
  RefreshLocalPanel();
  if (!IsTimerStart) return;
  OnlineGamePlay* game = Game();
  if (game && game->IsGameOver) {
    StopTimer(CurrentTurn);  // the match is decided: no turn is left to time
    return;
  }
  RunClock();
}

void OnlineTimer::RunClock() {
  if (!IsTimerStart) return;
  TurnManager* protocol = Protocol();
  if (!protocol || protocol->Turn() == 0) return;  // no room, no turn to time
  TimerValue = static_cast<float>(kTurnSeconds - (protocol->ElapsedTimeInTurn() - startedAtElapsed_));
  UpdateTimerUI();
  switch (StepAt(TimerValue)) {
    case ClockStep::TimeUp: TurnChangeDueToTimer(); break;
    case ClockStep::ControlGone: TakeControlFromUser(); break;
    case ClockStep::Runs: break;
  }
}

void OnlineTimer::UpdateTimerUI() {
  Node* ring = TimerOf(CurrentTurn);
  if (ring && ring->image) ring->image->fillAmount = std::clamp(TimerValue / kTurnSeconds, 0.0f, 1.0f);
}

void OnlineTimer::TakeControlFromUser() {
  OnlineGamePlay* game = Game();
  if (game && game->PlayerTurn == Player::Player1) game->ControlGoneFromUser();
}

void OnlineTimer::TurnChangeDueToTimer() {
  OnlineGamePlay* game = Game();
  LogInfo("TurnChangeDueToTimer " + PlayerTag(game ? game->PlayerTurn : CurrentTurn));
  IsTimerStart = false;
  if (!game) return;
  game->ForcefullyTurnChanged();  // sends event 3, which stops the ring of the seat to move
  UpdateTimerInfo();
}

void OnlineTimer::UpdateTimerInfo() {
  OnlineGamePlay* game = Game();
  if (!game) return;
  const Player seat = game->PlayerTurn;
  if (!IsBoardSeat(seat)) return;
  const auto k = static_cast<std::size_t>(seat);
  std::int32_t& count = PlayerTimeOutCnt[k];
  // Once a seat's markers are all red, further time-outs are counted and show no more.
  if (count >= 0 && static_cast<std::size_t>(count) < PlayerTimeOut[k].size())
    if (Node* marker = PlayerTimeOut[k][static_cast<std::size_t>(count)].Get(); marker && marker->image)
      marker->image->color = kTimeOutRed;
  ++count;
  LogInfo("time-out " + std::to_string(count) + " of " + PlayerTag(seat));
  if (seat != Player::Player1 || count != kLocalTimeOutsAllowed) return;
  LogInfo("three time-outs: the local player leaves the match");
  // Leaves as an inactive member; once the room is left, the turn handler's local-left steps
  // forget a private room and return to the main menu.
  if (auto* turns = StartOnlineGame::Instance()) turns->EndGame();
}

}  // namespace pondra

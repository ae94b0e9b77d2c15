#include "frontend/main_screen.h"

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "accounts/remote_picture.h"
#include "accounts/score_manager.h"
#include "frontend/dice_statistics.h"
#include "frontend/interstitial.h"
#include "frontend/leaderboard.h"
#include "frontend/login_manager.h"
#include "frontend/login_texts.h"
#include "frontend/offline_modes.h"
#include "frontend/player_info.h"
#include "frontend/replay_list.h"
#include "frontend/sounds_manager.h"
#include "frontend/stack_manager.h"
#include "frontend/ui_controller.h"
#include "frontend/ui_helpers.h"
#include "match/board_parts.h"
#include "match/gameplay.h"
#include "match/get_current_index.h"
#include "online/multiplayer_manager.h"
#include "platform/core/component_settings.h"
#include "platform/core/log.h"

namespace pondra {

namespace {
// Where the menu finds its objects, below its own node; a scene may set other paths.
const std::map<std::string, std::string>& DefaultPaths() {
  // Built on the first call and shared from then on. A new menu button needs its path here and its
  // method in the table in Awake.
  static const std::map<std::string, std::string> paths = {
      {"MainMenu", "MainMenu"},
      {"Name", "MainMenu/Profile/Name"},
      {"Greeting", "MainMenu/Profile/Caption"},
      {"UserProfile", "MainMenu/Profile/Picture"},
      {"LoginButton", "MainMenu/Profile/Login"},
      {"LoginType", "MainMenu/Profile/Login/Text"},
      {"OnlinePlayerCount", "MainMenu/Online/Count"},
      {"PlayVsComputer", "MainMenu/PlayVsComputer"},
      {"PlayLocalPlayer", "MainMenu/PlayLocalPlayer"},
      {"SelectPlayerForOnline", "MainMenu/PlayOnline"},
      {"SelectPlayerForFriends", "MainMenu/PlayWithFriends"},
      {"PlayerInformationDialogue", "MainMenu/BottomBar/Profile"},
      {"CreateSettingPanel", "MainMenu/BottomBar/Setting"},
      {"LeaderBoard", "MainMenu/BottomBar/LeaderBoard"},
      {"FortuneWheel", "MainMenu/BottomBar/FortuneWheel"},
      {"MoreApp", "MainMenu/BottomBar/MoreApp"},
      {"RateUs", "MainMenu/BottomBar/RateUs"},
      {"WatchVideoAd", "MainMenu/BottomBar/WatchVideoAd"},
      {"LeaderBoardObject", "LeaderBoard"},
      {"LuckyDay", "Lucky Slots"},
  };
  return paths;
}

// A missing panel, field or input reads as an empty name, which WriteTextOfPlayer replaces with a
// default in a local match.
std::string TypedName(Node* panel, const std::string& path) {
  Node* field = panel ? panel->Find(path) : nullptr;
  return field && field->inputField ? field->inputField->text : std::string();
}
}  // namespace

void MainScreen::Configure(const nlohmann::json& params) {
  // Starting from the defaults lets a scene override single entries: a scene that names only
  // "Greeting" keeps the other paths. Values that are not strings are ignored.
  paths_ = DefaultPaths();
  if (auto it = params.find("paths"); it != params.end() && it->is_object())
    for (auto& [key, value] : it->items())
      if (value.is_string()) paths_[key] = value.get<std::string>();
  ReadSetting(params, "playLink", playLink);
  ReadSetting(params, "Guest", Guest);
}

// A key absent from paths_ falls back to its default path. The result is null for an unknown key
// or a node the scene lacks, so callers test it before use.
Node* MainScreen::Below(const std::string& key) const {
  auto it = paths_.find(key);
  if (it == paths_.end()) {
    auto d = DefaultPaths().find(key);
    return d == DefaultPaths().end() ? nullptr : GetNode().Find(d->second);
  }
  return GetNode().Find(it->second);
}

void MainScreen::Awake() {
  RegisterAsInstance();
  if (paths_.empty()) paths_ = DefaultPaths();
  auto keep = [this](const char* key, Ref<Node>& field) {
    if (Node* n = Below(key)) field = n->AsRef();
  };
  keep("MainMenu", MainMenu);
  keep("Name", Name);
  keep("UserProfile", UserProfile);
  keep("LoginType", LoginType);
  keep("OnlinePlayerCount", OnlinePlayerCount);
  keep("LeaderBoard", LeaderBoard);
  keep("LeaderBoardObject", LeaderBoardObject);
  keep("LuckyDay", LuckyDay);

  const std::pair<const char*, void (MainScreen::*)()> buttons[] = {
      {"PlayVsComputer", &MainScreen::PlayVsComputer},
      {"PlayLocalPlayer", &MainScreen::PlayLocalPlayer},
      {"SelectPlayerForOnline", &MainScreen::SelectPlayerForOnline},
      {"SelectPlayerForFriends", &MainScreen::SelectPlayerForFriends},
      {"PlayerInformationDialogue", &MainScreen::PlayerInformationDialogue},
      {"CreateSettingPanel", &MainScreen::CreateSettingPanel},
      {"LeaderBoard", &MainScreen::ShowLeaderboard},
      {"FortuneWheel", &MainScreen::FortuneWheel},
      {"MoreApp", &MainScreen::MoreApp},
      {"RateUs", &MainScreen::RateUs},
      {"WatchVideoAd", &MainScreen::WatchVideoAd},
      {"LoginButton", &MainScreen::FBLogout},
  };
  for (auto& [key, method] : buttons)
    if (Node* b = Below(key); b && b->button) b->button->AddListener([this, m = method] { (this->*m)(); });
  // A guest's Leaders button stays dark; a tap on it says why.
  if (Node* b = LeaderBoard.Get(); b && b->button)
    b->button->onRefused.push_back([this] {
      auto* stack = StackManager::Instance();
      if (stack && stack->user_id.empty()) stack->showToastOnUiThread(kGuestLeaderboardText);
    });
  // The permanent windows close like any other: through the window stack.
  if (Node* board = LeaderBoardObject.Get()) BindButton(board, "Content/CloseBtn", CloseTopWindow);
}

void MainScreen::Start() {
  CheckRemoteVersion();  // the server's "/config.json" answers HandleRemoteUpdate
  if (auto* sounds = SoundsManager::instance()) {
    if (StoredSwitchOn(GetWorld(), "Sound", 1))
      sounds->SoundOn();
    else
      sounds->SoundOff();
    if (StoredSwitchOn(GetWorld(), "Music", 0))
      sounds->MusicOn();
    else
      sounds->MusicOff();
  }
  auto* stack = StackManager::Instance();
  LoadFBDP(stack ? stack->user_id : std::string(), UserProfile.Get());
  ShowGreeting();
  StartRoutine(RefreshLivePlayers());
  if (Node* menu = MainMenu.Get())
    if (Node* button = GetWorld().Instantiate("MainMenu/DiceStatsButton", menu, "DiceStats"); button && button->button)
      button->button->AddListener([this] { OpenDiceStatistics(); });
  if (Node* menu = MainMenu.Get())
    if (Node* button = GetWorld().Instantiate("MainMenu/ReplaysButton", menu, "Replays"); button && button->button)
      button->button->AddListener([this] { OpenReplays(); });
  OfferSavedMatch();
}

void MainScreen::CountMatchOnce(MatchEngine& game) {
  if (countedBoard_.Get() == &game.GetNode() || game.Log.rolls.empty()) return;
  countedBoard_ = game.GetNode().AsRef();
  lastMatchRolls_ = game.Log.rolls;
  AddToDeviceDiceStatistics(GetWorld(), DiceStatistics::Of(game.Log.rolls));
}

namespace {
std::string Percent(long count, long total) {
  // No rolls at all show as "-", which also avoids dividing by zero; 17 of 100 shows as "17.0%".
  if (total == 0) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f%%", 100.0 * static_cast<double>(count) / static_cast<double>(total));
  return text;
}
std::string Cell(long count, long total) { return std::to_string(count) + "  " + Percent(count, total); }
}  // namespace

void MainScreen::OpenDiceStatistics() {
  Node* window = OpenWindow("MainMenu/DiceStats", "DiceStats", true);
  if (!window) return;
  BindButton(window, "Content/Close", CloseTopWindow);
  // The match on the board now, else the last one played here.
  MatchEngine* game = MatchEngine::Instance();
  Node* board = GameplayWindow.Get();
  const std::vector<LoggedRoll>& rolls = game && board && &game->GetNode() == board ? game->Log.rolls : lastMatchRolls_;
  DiceStatistics match = DiceStatistics::Of(rolls);
  DiceStatistics device = LoadDeviceDiceStatistics(GetWorld());
  if ((countedBoard_.Get() != board && replayBoard_.Get() != board) || !board) {
    // A match still being played is not in the device's totals yet.
    if (game && board && &game->GetNode() == board) device.Add(match);
  }
  Node* rowsNode = window->Find("Content/Rows");
  if (!rowsNode) return;
  struct Row {
    std::string label, match, device, fair;
  };
  std::vector<Row> rows;
  rows.push_back({"Rolls", std::to_string(match.rolls), std::to_string(device.rolls), ""});
  for (std::size_t k = 0; k < 6; ++k)
    rows.push_back(
        {"Face " + std::to_string(k + 1), Cell(match.faces[k], match.rolls), Cell(device.faces[k], device.rolls), "16.7%"});
  char share[3][16];
  std::snprintf(share[0], sizeof share[0], "%.3f", match.SixesPerRoll());
  std::snprintf(share[1], sizeof share[1], "%.3f", device.SixesPerRoll());
  std::snprintf(share[2], sizeof share[2], "%.3f", kFairShare);
  rows.push_back({"Sixes per roll", share[0], share[1], share[2]});
  rows.push_back({"Longest wait", std::to_string(match.longestWait), std::to_string(device.longestWait), ""});
  const float xs[] = {-225, -60, 105, 262};
  const float widths[] = {170, 180, 180, 110};
  for (std::size_t r = 0; r < rows.size(); ++r) {
    Node* line = GetWorld().CreateNode("Row" + std::to_string(r), rowsNode);
    line->anchoredPosition = {0, 240.0f - 52.0f * static_cast<float>(r), 0};
    line->size = {620, 48};
    const std::string* cells[] = {&rows[r].label, &rows[r].match, &rows[r].device, &rows[r].fair};
    const char* names[] = {"Label", "Match", "Device", "Fair"};
    for (int c = 0; c < 4; ++c) {
      Node* cell = GetWorld().CreateNode(names[c], line);
      cell->anchoredPosition = {xs[c], 0, 0};
      cell->size = {widths[c], 48};
      SetLabel(cell, *cells[c]);
      cell->text->fontSize = 24;
      Color::Parse(c == 0 ? "#444444FF" : "#2B2B2BFF", cell->text->color);
      if (c == 0) cell->text->align = TextAlign::Left;
    }
  }
  int wait = std::max(match.longestWait, 1);
  char caption[200];
  std::snprintf(
      caption, sizeof caption,
      "A fair die gives each face 1 roll in 6. It keeps a seat waiting %d rolls or more for a six in %.1f%% of its waits.", wait,
      100.0 * FairChanceOfWaiting(wait));
  SetLabel(window->Find("Content/Caption"), caption);
}

Routine MainScreen::RefreshLivePlayers() {
  while (true) {
    CheckingLivePlayer();
    co_await WaitForSeconds(5);
  }
}

void MainScreen::CheckingLivePlayer() {
  auto* online = MultiplayerManager::Instance();
  SetLabel(OnlinePlayerCount.Get(), std::to_string(online ? online->GetTotalPlayer() : 0));
  if (online) online->RequestPlayerCount();  // the service's answer shows at the next refresh
}

void MainScreen::LoadFBDP(const std::string& userID, Node* Profile) {
  if (userID.empty()) {
    if (Node* b = LeaderBoard.Get(); b && b->button) b->button->interactable = false;
    if (Profile) {
      if (!Profile->image) Profile->image.emplace();
      Profile->image->picture = Guest;
    }
    // The same button runs FBLogout in both cases, since that method also takes a guest back to
    // the login scene.
    SetLabel(LoginType.Get(), "Login");
    HideLoginPanel("Guest");
    return;
  }
  SetLabel(LoginType.Get(), "Logout");
  HideLoginPanel("FB");
  LoadPlayerPicture(GetWorld(), userID, Profile);
}

void MainScreen::HideLoginPanel(const std::string& loginKind) {
  auto* stack = StackManager::Instance();
  const std::string userName = stack ? stack->UserName : std::string();
  // The test covers both parts, the kind "FB" and a StackManager; if either is missing, the device
  // id is used.
  std::string token = loginKind == "FB" && stack ? stack->user_id : GetWorld().DeviceId();
  if (auto* online = MultiplayerManager::Instance()) {
    online->LocalPlayerInfo = token;
    online->NickName = userName;
  }
  SetLabel(Name.Get(), userName);
}

void MainScreen::ShowGreeting() {
  // The device's very first menu says hello (remembered in the store), and so does the first
  // menu of a player whose record this login made: a new account on a device seen before is no
  // one coming back.
  auto& store = GetWorld().Store();
  auto* stack = StackManager::Instance();
  const bool newcomer = !store.HasKey("MenuGreeted") || (stack && stack->IsNewPlayer);
  SetLabel(Below("Greeting"), newcomer ? kFirstGreeting : kLaterGreeting);
  store.SetInt("MenuGreeted", 1);
  if (stack) stack->IsNewPlayer = false;
}

// ---------------------------------------------------------------- windows

Node* MainScreen::OpenWindow(const std::string& templatePath, const std::string& name, bool reset) {
  // A null result means that the name was refused here or that the template could not be made, so
  // callers return before binding buttons. A window that opens is pushed on the stack, where
  // CloseTopWindow finds it.
  if (auto* stack = StackManager::Instance(); stack && !stack->CanOpen(name)) {
    LogInfo("'" + name + "' is already open or a window is being opened");
    return nullptr;
  }
  Node* menu = MainMenu.Get();
  // The window is placed beside the main menu and not below it, so switching the menu off for a
  // match does not take the window along.
  Node* window = GetWorld().Instantiate(templatePath, menu ? menu->Parent() : GetNode().Parent(), name);
  if (!window) return nullptr;
  if (reset) {
    window->anchoredPosition = {0, 0, 0};
    window->localScale = {1, 1, 1};
  }
  if (auto* stack = StackManager::Instance()) stack->Push(window);
  return window;
}

void MainScreen::AskForConfirmation() {
  Node* window = OpenWindow("MainMenu/Confirmation", "Confirmation", false);
  if (!window) return;
  QuitGame = window->AsRef();
  // The controller is looked up when the answer is pressed, so the dialogue holds no pointer to
  // it.
  BindAnswer(window, "Content/YES", [] {
    if (auto* ui = UIController::instace()) ui->YesQuitGame();
  });
  BindAnswer(window, "Content/NO", [] {
    if (auto* ui = UIController::instace()) ui->NoContinueToGame();
  });
}

void MainScreen::ShowUpdateDialogue() {
  Node* window = OpenWindow("MainMenu/UpdateDialogue", "ShowUpdate", true);
  if (!window) return;
  Showupdate = window->AsRef();
  BindButton(window, "Content/Update", [this] { RateUs(); });
  BindButton(window, "Content/Close", CloseTopWindow);
}

void MainScreen::HandleRemoteUpdate(float remoteVersion) {
  // An equal or older version opens nothing: with CurrentVersion at 1.5, a remote 1.5 is ignored
  // and 2.0 opens the dialogue.
  if (remoteVersion > CurrentVersion) ShowUpdateDialogue();
}

void MainScreen::PlayerInformationDialogue() {
  Node* window = OpenWindow("MainMenu/PlayerInfo", "PlayerInfo", true);
  if (!window) return;
  PlayerInformation = window->AsRef();
  if (auto* info = window->GetComponent<PlayerInfo>()) {
    info->ShowUserInformation();
    info->OfferNameChoice();
  }
}

void MainScreen::CreateSettingPanel() {
  if (Node* window = OpenWindow("MainMenu/SettingPanel", "SettingPanel", false)) SettingPanel = window->AsRef();
}

void MainScreen::ShowLeaderboard() {
  Node* board = LeaderBoardObject.Get();
  if (!board) {
    LogWarning("no leaderboard window in this scene");
    return;
  }
  auto* stack = StackManager::Instance();
  if (stack && !stack->CanOpen(board->Name())) return;
  board->SetActive(true);
  if (stack) stack->Push(board);
  if (FBUsers.empty()) {
    if (Node* b = LeaderBoard.Get(); b && b->button) b->button->interactable = false;
    if (auto* leaderboard = board->GetComponent<Leaderboard>()) leaderboard->ShowLoading();
    GetUsers();
  }
}

void MainScreen::FortuneWheel() {
  Node* wheel = LuckyDay.Get();
  if (!wheel) {
    LogWarning("no lucky wheel window in this scene");
    return;
  }
  auto* stack = StackManager::Instance();
  // As with the leaderboard, the stack is asked before the permanent window is shown.
  if (stack && !stack->CanOpen(wheel->Name())) return;
  wheel->SetActive(true);
  if (stack) stack->Push(wheel);
}

void MainScreen::MoreApp() {
  Node* window = OpenWindow("More Apps/More Apps", "More Apps", false);
  if (!window) return;
  MoreAppObject = window->AsRef();
  BindButton(window, "CloseBtn", CloseTopWindow);
}

void MainScreen::RateUs() { GetWorld().Platform().OpenUrl(playLink); }

void MainScreen::WatchVideoAd() {
  // Nothing is granted for watching it.
  const MenuAdverts& ads = InstalledMenuAdverts();
  // Calling an empty std::function throws, so both hooks are tested before they are used.
  if (ads.isRewardVideoLoaded && ads.isRewardVideoLoaded() && ads.showRewardVideo) ads.showRewardVideo();
}

void MainScreen::FBLogout() {
  auto* stack = StackManager::Instance();
  // The flag tells LoginManager::Start to uncover the buttons at once and skip the remembered
  // login.
  if (stack) stack->IsFromLogout = true;
  // For a "Guest" login this block is skipped, so the name, the stored login kind and the guest
  // token stay as they are.
  if (GetWorld().Store().GetString("Login", "FB") == "FB") {
    SetLabel(Name.Get(), "");
    if (Node* p = UserProfile.Get(); p && p->image) p->image->picture = Guest;
    if (stack) {
      stack->user_id.clear();
      stack->UserName.clear();
    }
    GetWorld().Store().SetString("Login", "");
    ForgetAccountLogin(GetWorld());
  }
  GetWorld().Scenes().LoadSceneAsync(0);
}

// ---------------------------------------------------------------- offline set-up

void MainScreen::PlayVsComputer() { OpenPlayerSelection(true); }

void MainScreen::PlayLocalPlayer() { OpenPlayerSelection(false); }

void MainScreen::OpenPlayerSelection(bool computer) {
  // A second tap before the window is made (it opens a frame later) opens nothing more.
  if (auto* stack = StackManager::Instance(); stack && !stack->CanOpen("PlayerSelectionPanel")) return;
  // Set before the window exists, so the choice between computer and local play is already known
  // when the window opens.
  IsComputer = computer;
  StartRoutine(ShowPanel());
}

Routine MainScreen::ShowPanel() {
  auto* stack = StackManager::Instance();
  // The token marks the name as being opened during the wait, which is how CanOpen can refuse a
  // second tap before there is a window on the stack.
  StackManager::OpeningToken opening = stack ? stack->BeginOpening("PlayerSelectionPanel") : nullptr;
  co_await WaitForSeconds(0);
  // Released before OpenWindow, whose own CanOpen test would otherwise refuse this same window.
  opening.reset();
  if (Node* window = OpenWindow("MainMenu/PlayerSelectionPanel", "PlayerSelectionPanel", true))
    PlayerSelectionPanel = window->AsRef();
}

void MainScreen::TwoPlayerSelect() { StartOfflineMatch(2, false); }
void MainScreen::ThreePlayerSelect() { StartOfflineMatch(3, false); }
void MainScreen::FourPlayerSelect() { StartOfflineMatch(4, false); }
void MainScreen::AndroidTwoPlayerSelect() { StartOfflineMatch(2, true); }
void MainScreen::AndroidThreePlayerSelect() { StartOfflineMatch(3, true); }
void MainScreen::AndroidFourPlayerSelect() { StartOfflineMatch(4, true); }

void MainScreen::StartOfflineMatch(int players, bool computer) {
  ShowInterstitialIfLoaded();
  CloseTopWindow();  // the player-selection window goes at the end of this frame
  Node* board = OpenOfflineBoard(players, computer);
  if (!computer) {
    // The selection window is still readable in this frame.
    Node* panel = PlayerSelectionPanel.Get();
    if (players == 2) {
      Player1Name = TypedName(panel, "Content/TwoPlayer/Player1/InputField");
      Player3Name = TypedName(panel, "Content/TwoPlayer/Player2/InputField");
    } else if (players == 3) {
      Player1Name = TypedName(panel, "Content/ThreePlayer/Player1/InputField");
      Player2Name = TypedName(panel, "Content/ThreePlayer/Player2/InputField");
      Player3Name = TypedName(panel, "Content/ThreePlayer/Player3/InputField");
    } else {
      Player1Name = TypedName(panel, "Content/FourPlayer/Player1/InputField");
      Player2Name = TypedName(panel, "Content/FourPlayer/Player2/InputField");
      Player3Name = TypedName(panel, "Content/FourPlayer/Player3/InputField");
      Player4Name = TypedName(panel, "Content/FourPlayer/Player4/InputField");
    }
  }
  WriteTextOfPlayer((computer ? 0 : 3) + players - 2);
  RememberOfflineSetUp(players, computer);
}

void MainScreen::RememberOfflineSetUp(int players, bool computer) {
  lastOffline_ = {players, computer, {Player1Name, Player2Name, Player3Name, Player4Name}};
  // Marks the current board as one that SaveMatchInProgress accepts; a board opened without this
  // step does not match and is not saved.
  savableBoard_ = GameplayWindow;
}

void MainScreen::PlayAgain() {
  if (!CanPlayAgain()) return;
  // Leave the decided match as Home does; the new board comes once the old one is gone.
  if (auto* stack = StackManager::Instance()) stack->GameOver();
  // The set-up is copied into the routine, so changes to lastOffline_ during the wait do not reach
  // the new match.
  StartRoutine(PlayAgainAfterGameOver(lastOffline_));
}

Routine MainScreen::PlayAgainAfterGameOver(OfflineSetUp setUp) {
  co_await WaitNextFrame();
  SetUpOfflineBoard(setUp);
}

// The match's size for the score holder, the menu hidden, the board made and its mode set up.
Node* MainScreen::OpenOfflineBoard(int players, bool computer) {
  if (auto* score = ScoreManager::instace()) {
    score->TwoPlayer = players == 2;
    score->ThreePlayer = players == 3;
    score->FourPlayer = players == 4;
  }
  if (Node* menu = MainMenu.Get()) menu->SetActive(false);
  Node* board = InitializeGameplay();
  if (board) StartModeSetUp(*board, players, computer);
  return board;
}

Node* MainScreen::SetUpOfflineBoard(const OfflineSetUp& setUp) {
  IsComputer = setUp.computer;
  Node* board = OpenOfflineBoard(setUp.players, setUp.computer);
  Player1Name = setUp.names[0];
  Player2Name = setUp.names[1];
  Player3Name = setUp.names[2];
  Player4Name = setUp.names[3];
  WriteTextOfPlayer((setUp.computer ? 0 : 3) + setUp.players - 2);
  RememberOfflineSetUp(setUp.players, setUp.computer);
  return board;
}

void MainScreen::OpenReplays(const std::string& message) {
  Node* window = OpenWindow("MainMenu/Replays", "Replays", true);
  if (!window) return;
  if (auto* list = window->GetComponent<ReplayList>()) list->Show(message);
}

Node* MainScreen::SetUpReplayBoard(const MatchLog& log) {
  const bool computer = log.mode.rfind("Android", 0) == 0;
  const int players = log.mode.find("Two") != std::string::npos ? 2 : log.mode.find("Three") != std::string::npos ? 3 : 4;
  IsOnline = false;                     // an online log is watched offline: no room, no record
  IsComputer = computer || log.online;  // as online, the first seat to finish decides
  Node* board = OpenOfflineBoard(players, computer);
  if (!board) return nullptr;
  Player1Name = log.names[0];
  Player2Name = log.names[1];
  Player3Name = log.names[2];
  Player4Name = log.names[3];
  WriteTextOfPlayer((computer ? 0 : 3) + players - 2);
  replayBoard_ = board->AsRef();
  return board;
}

void MainScreen::SaveMatchInProgress(Gameplay& game) {
  if (&game.GetNode() != savableBoard_.Get() || !CanPlayAgain() || IsOnline) return;
  if (game.IsGameOver) {
    ClearSavedMatch(GetWorld());
    CountMatchOnce(game);
    return;
  }
  SavedMatch saved;
  saved.players = lastOffline_.players;
  saved.computer = lastOffline_.computer;
  for (int k = 0; k < kSeatCount; ++k) {
    saved.names[static_cast<std::size_t>(k)] = lastOffline_.names[k];
    auto& tokens = game.TokensOf(static_cast<Player>(k));
    for (std::size_t t = 0; t < tokens.size() && t < 4; ++t)
      saved.indices[static_cast<std::size_t>(k)][t] = KookariIndex(tokens[t]);
  }
  saved.turn = SeatNumber(game.PlayerTurn);
  if (auto* score = ScoreManager::instace()) {
    saved.finishingOrder = score->PlayerNameArray;
    saved.firstColour = score->KookariName;
  }
  saved.log = game.Log;
  saved.log.names = saved.names;
  WriteSavedMatch(GetWorld(), saved);
}

void MainScreen::OfferSavedMatch() {
  auto saved = ReadSavedMatch(GetWorld());
  // With nothing to continue, the menu simply stays as it is.
  if (!saved) return;
  Node* window = OpenWindow("MainMenu/ContinueMatch", "ContinueMatch", true);
  if (!window) return;
  // An answered dialog takes no back key: each answer takes the dialog off the stack itself.
  auto close = [this, w = window->AsRef()] {
    auto* stack = StackManager::Instance();
    // The dialogue is popped only while it is the top window, so a repeated answer cannot take
    // another window off the stack.
    if (Node* n = w.Get(); n && stack && stack->Peek() == n) GetWorld().Destroy(stack->Pop());
  };
  // The saved match is copied into the answer, because the local one is gone before the player
  // presses a button.
  BindAnswer(window, "Content/YES", [this, close, m = *saved] {
    // The dialogue must leave the stack before the resumed board is pushed on it, since close acts
    // only on the top window.
    close();
    StartRoutine(ResumeSavedMatch(m));
  });
  BindAnswer(window, "Content/NO", [this, close, rolls = saved->log.rolls] {
    // The match is given up; its rolls still count among this device's.
    AddToDeviceDiceStatistics(GetWorld(), DiceStatistics::Of(rolls));
    // The dice window can then still show the abandoned match as the last one played.
    lastMatchRolls_ = rolls;
    ClearSavedMatch(GetWorld());
    close();
  });
}

Routine MainScreen::ResumeSavedMatch(SavedMatch saved) {
  OfflineSetUp setUp{saved.players, saved.computer, {saved.names[0], saved.names[1], saved.names[2], saved.names[3]}};
  Node* board = SetUpOfflineBoard(setUp);
  Gameplay* game = board ? board->GetComponent<Gameplay>() : nullptr;
  if (!game) co_return;
  Ref<Node> held = board->AsRef();
  co_await WaitNextFrame();  // the board's start-up has run
  if (!held.Get()) co_return;
  FinishLine* collector = board->GetComponent<FinishLine>();
  for (int k = 0; k < kSeatCount; ++k) {
    auto& tokens = game->TokensOf(static_cast<Player>(k));
    for (std::size_t t = 0; t < tokens.size() && t < 4; ++t) {
      int index = saved.indices[static_cast<std::size_t>(k)][t];
      if (index == 41) {
        SetKookariIndex(tokens[t], 41);
        if (collector)
          collector->AddInCollector(tokens[t]);
        else
          tokens[t]->SetActive(false);
      } else if (index > 0) {
        game->PlaceKookari(tokens[t], index);
      }
    }
  }
  if (auto* score = ScoreManager::instace()) {
    score->PlayerNameArray = saved.finishingOrder;
    score->KookariName = saved.firstColour;
  }
  game->Log = saved.log;
  for (auto& dice : game->Dices)
    if (Node* d = dice.Get(); d && d->button) d->button->interactable = false;
  // The turn starts again for the saved seat, as after any roll: its die, the arrow, a computer's roll.
  game->PlayerTurn = static_cast<Player>(saved.turn);
  game->ResetAllElement();
  LogInfo("the match in progress is resumed at roll " + std::to_string(saved.log.rolls.size()));
}

Node* MainScreen::InitializeGameplay(bool online) {
  // A match starts with an empty finishing order, even when the last one was left before its
  // result screen emptied it.
  if (auto* score = ScoreManager::instace()) score->ClearFinishingOrder();
  Node* menu = MainMenu.Get();
  Node* parent = menu ? menu->Parent() : GetNode().Parent();
  Node* board = GetWorld().Instantiate(online ? "Gameplay/OnlineGameplay" : "Gameplay/Gameplay", parent, "Gameplay");
  // A failed start leaves GameplayWindow and PlayerNamePanel unchanged; the offline callers test
  // the result before setting up the mode.
  if (!board) return nullptr;
  if (parent) board->SetSiblingIndex(1);
  GameplayWindow = board->AsRef();
  if (Node* names = board->Find("Content/PlayerNamePanel")) PlayerNamePanel = names->AsRef();
  // The button belongs to this new board, so it gets its listener with each match instead of once
  // in Awake.
  if (Node* setting = board->Find("Content/Setting"); setting && setting->button)
    setting->button->AddListener([this] { CreateSettingPanel(); });
  if (Node* coins = board->Find("Content/Coin Status/More Coin")) coins->SetActive(false);
  if (auto* stack = StackManager::Instance()) stack->Push(board);
  return board;
}

void MainScreen::WriteTextOfPlayer(int Mode) {
  std::string* names[] = {&Player1Name, &Player2Name, &Player3Name, &Player4Name};
  std::vector<int> seats;  // the seats written, 1-based
  switch (Mode) {
    case 0:
      Player1Name = "You";
      Player3Name = "CPU1";
      seats = {1, 3};
      break;
    case 1:
    case 2: {
      static const char* fixed[] = {"You", "CPU1", "CPU2", "CPU3"};
      int count = Mode == 1 ? 3 : 4;
      for (int i = 0; i < count; ++i) *names[i] = fixed[i], seats.push_back(i + 1);
      break;
    }
    case 3: seats = {1, 3}; break;
    case 4: seats = {1, 2, 3}; break;
    case 5: seats = {1, 2, 3, 4}; break;
    default: return;
  }
  if (Mode >= 3)
    for (int seat : seats)
      if (names[seat - 1]->empty()) *names[seat - 1] = "Player" + std::to_string(seat);
  Node* panel = PlayerNamePanel.Get();
  for (int seat : seats) SetLabel(panel ? panel->Find("Player" + std::to_string(seat) + "/Text") : nullptr, *names[seat - 1]);
}

void MainScreen::ResetMatchState() {
  Node* board = GameplayWindow.Get();
  if (board && board == replayBoard_.Get()) {
    // A replay leaves no trace: its rolls were counted when it was played, and a match saved
    // before it is still there to continue.
  } else {
    if (board)
      if (auto* game = board->GetComponent<MatchEngine>()) CountMatchOnce(*game);
    ClearSavedMatch(GetWorld());  // the match was left or decided: nothing to continue
  }
  IsOnline = IsComputer = false;
  Player1Name.clear();
  Player2Name.clear();
  Player3Name.clear();
  Player4Name.clear();
}

}  // namespace pondra

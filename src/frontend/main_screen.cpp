#include "frontend/main_screen.h"

#include <nlohmann/json.hpp>

#include "accounts/score_manager.h"
#include "frontend/interstitial.h"
#include "frontend/offline_modes.h"
#include "frontend/player_info.h"
#include "frontend/sounds_manager.h"
#include "frontend/stack_manager.h"
#include "frontend/ui_controller.h"
#include "frontend/ui_helpers.h"
#include "online/multiplayer_manager.h"
#include "platform/core/component_settings.h"
#include "platform/core/log.h"

namespace pondra {

namespace {
// Where the menu finds its objects, below its own node; a scene may set other paths.
const std::map<std::string, std::string>& DefaultPaths() {
  static const std::map<std::string, std::string> paths = {
      {"MainMenu", "MainMenu"},
      {"Name", "MainMenu/Profile/Name"},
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

std::string TypedName(Node* panel, const std::string& path) {
  Node* field = panel ? panel->Find(path) : nullptr;
  return field && field->inputField ? field->inputField->text : std::string();
}
}  // namespace

void MainScreen::Configure(const nlohmann::json& params) {
  paths_ = DefaultPaths();
  if (auto it = params.find("paths"); it != params.end() && it->is_object())
    for (auto& [key, value] : it->items())
      if (value.is_string()) paths_[key] = value.get<std::string>();
  ReadSetting(params, "playLink", playLink);
  ReadSetting(params, "Guest", Guest);
  ReadSetting(params, "graphApiBase", graphApiBase);
}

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
  // The permanent windows close like any other: through the window stack.
  if (Node* board = LeaderBoardObject.Get()) BindButton(board, "Content/CloseBtn", CloseTopWindow);
}

void MainScreen::Start() {
  // No remote configuration service is wired in this build: HandleRemoteUpdate is called by it
  // when there is one.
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
  StartRoutine(RefreshLivePlayers());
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
    SetLabel(LoginType.Get(), "Login");
    HideLoginPanel("Guest");
    return;
  }
  SetLabel(LoginType.Get(), "Logout");
  HideLoginPanel("FB");
  std::string url = graphApiBase + "/" + userID + "/picture" + "?g" + "&width=" + std::to_string(128) + "&height=" + std::to_string(128);
  LogInfo("URL " + url);
  // This build has no picture loader: the picture never arrives.
  LogError(Profile ? Profile->Name() : std::string("UserProfile"));
}

void MainScreen::HideLoginPanel(const std::string& loginKind) {
  auto* stack = StackManager::Instance();
  const std::string userName = stack ? stack->UserName : std::string();
  std::string token = loginKind == "FB" && stack ? stack->user_id : GetWorld().DeviceId();
  if (auto* online = MultiplayerManager::Instance()) {
    online->LocalPlayerInfo = token;
    online->NickName = userName;
  }
  SetLabel(Name.Get(), userName);
}

// ---------------------------------------------------------------- windows

Node* MainScreen::OpenWindow(const std::string& templatePath, const std::string& name, bool reset) {
  if (auto* stack = StackManager::Instance(); stack && !stack->CanOpen(name)) {
    LogInfo("'" + name + "' is already open or a window is being opened");
    return nullptr;
  }
  Node* menu = MainMenu.Get();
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
  if (remoteVersion > CurrentVersion) ShowUpdateDialogue();
}

void MainScreen::PlayerInformationDialogue() {
  Node* window = OpenWindow("MainMenu/PlayerInfo", "PlayerInfo", true);
  if (!window) return;
  PlayerInformation = window->AsRef();
  if (auto* info = window->GetComponent<PlayerInfo>()) info->ShowUserInformation();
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
    // Loading the rows needs the record service, which this build does not reach yet: the
    // loading indicator stays and the button stays off, as after a failed load.
    if (Node* b = LeaderBoard.Get(); b && b->button) b->button->interactable = false;
    if (Node* loading = board->Find("Content/Loading")) loading->SetActive(true);
    LogWarning("no record service: the leaderboard cannot be loaded");
  }
}

void MainScreen::FortuneWheel() {
  Node* wheel = LuckyDay.Get();
  if (!wheel) {
    LogWarning("no lucky wheel window in this scene");
    return;
  }
  auto* stack = StackManager::Instance();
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
  if (ads.isRewardVideoLoaded && ads.isRewardVideoLoaded() && ads.showRewardVideo) ads.showRewardVideo();
}

void MainScreen::FBLogout() {
  auto* stack = StackManager::Instance();
  if (stack) stack->IsFromLogout = true;
  if (GetWorld().Store().GetString("Login", "FB") == "FB") {
    SetLabel(Name.Get(), "");
    if (Node* p = UserProfile.Get(); p && p->image) p->image->picture = Guest;
    if (stack) {
      stack->user_id.clear();
      stack->UserName.clear();
    }
    GetWorld().Store().SetString("Login", "");
  }
  GetWorld().Scenes().LoadSceneAsync(0);
}

// ---------------------------------------------------------------- offline set-up

void MainScreen::PlayVsComputer() { OpenPlayerSelection(true); }

void MainScreen::PlayLocalPlayer() { OpenPlayerSelection(false); }

void MainScreen::OpenPlayerSelection(bool computer) {
  // A second tap before the window is made (it opens a frame later) opens nothing more.
  if (auto* stack = StackManager::Instance(); stack && !stack->CanOpen("PlayerSelectionPanel")) return;
  IsComputer = computer;
  StartRoutine(ShowPanel());
}

Routine MainScreen::ShowPanel() {
  auto* stack = StackManager::Instance();
  StackManager::OpeningToken opening = stack ? stack->BeginOpening("PlayerSelectionPanel") : nullptr;
  co_await WaitForSeconds(0);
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
  if (auto* score = ScoreManager::instace()) {
    score->TwoPlayer = players == 2;
    score->ThreePlayer = players == 3;
    score->FourPlayer = players == 4;
  }
  if (Node* menu = MainMenu.Get()) menu->SetActive(false);
  Node* board = InitializeGameplay();
  if (board) StartModeSetUp(*board, players, computer);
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
}

Node* MainScreen::InitializeGameplay(bool online) {
  // A match starts with an empty finishing order, even when the last one was left before its
  // result screen emptied it.
  if (auto* score = ScoreManager::instace()) score->ClearFinishingOrder();
  Node* menu = MainMenu.Get();
  Node* parent = menu ? menu->Parent() : GetNode().Parent();
  Node* board = GetWorld().Instantiate(online ? "Gameplay/OnlineGameplay" : "Gameplay/Gameplay", parent, "Gameplay");
  if (!board) return nullptr;
  if (parent) board->SetSiblingIndex(1);
  GameplayWindow = board->AsRef();
  if (Node* names = board->Find("Content/PlayerNamePanel")) PlayerNamePanel = names->AsRef();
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
    case 3:
      seats = {1, 3};
      break;
    case 4:
      seats = {1, 2, 3};
      break;
    case 5:
      seats = {1, 2, 3, 4};
      break;
    default:
      return;
  }
  if (Mode >= 3)
    for (int seat : seats)
      if (names[seat - 1]->empty()) *names[seat - 1] = "Player" + std::to_string(seat);
  Node* panel = PlayerNamePanel.Get();
  for (int seat : seats)
    SetLabel(panel ? panel->Find("Player" + std::to_string(seat) + "/Text") : nullptr, *names[seat - 1]);
}

void MainScreen::ResetMatchState() {
  IsOnline = IsComputer = false;
  Player1Name.clear();
  Player2Name.clear();
  Player3Name.clear();
  Player4Name.clear();
}

}  // namespace pondra

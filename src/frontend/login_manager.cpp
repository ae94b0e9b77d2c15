#include "frontend/login_manager.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "accounts/player_name.h"
#include "accounts/score_manager.h"
#include "frontend/login_texts.h"
#include "frontend/splash_screen.h"
#include "frontend/stack_manager.h"
#include "frontend/ui_helpers.h"
#include "online/multiplayer_manager.h"
#include "online/room_service.h"
#include "platform/core/component_settings.h"
#include "platform/core/log.h"
#include "platform/net/rest_client.h"

namespace pondra {

namespace {
const char* kPathKeys[] = {"LoadingPanel",        "ConnectionStatus", "GuestLoginButton",
                           "FaceBookLoginButton", "FailedToConnect",  "Status"};

void SetInteractable(Node* button, bool on) {
  if (button && button->button) button->button->interactable = on;
}
}  // namespace

void LoginManager::Configure(const nlohmann::json& params) {
  for (int i = 0; i < 6; ++i) ReadSetting(params, kPathKeys[i], paths_[i]);
  ReadSetting(params, "offlineSplashSeconds", offlineSplashSeconds);
  ReadSetting(params, "firstRetrySeconds", firstRetrySeconds);
  ReadSetting(params, "lastRetrySeconds", lastRetrySeconds);
}

void LoginManager::Awake() {
  RegisterAsInstance();
  World& world = GetWorld();
  Ref<Node>* slots[] = {&LoadingPanel, &ConnectionStatus, &GuestLoginButton, &FaceBookLoginButton, &FailedToConnect, &Status};
  for (int i = 0; i < 6; ++i)
    if (!paths_[i].empty())
      if (Node* n = world.Find(paths_[i])) *slots[i] = n->AsRef();
  if (Node* b = FaceBookLoginButton.Get(); b && b->button) b->button->AddListener([this] { FBLogin(); });
  if (Node* b = GuestLoginButton.Get(); b && b->button) b->button->AddListener([this] { GuestLogin(); });
  if (Node* panel = FailedToConnect.Get()) BindButton(panel, "Content/Retry", [this] { AgainConnectPhoton(); });
}

// Chooses between three starts. After a logout the buttons wait for the player, without a service
// address the offline splash runs, and otherwise nothing more happens until Update sees a ready
// connection.
void LoginManager::Start() {
  World& world = GetWorld();
  const RoomServiceSettings service = RoomServiceFor(world);
  auto* score = ScoreManager::instace();
  // The records live on the server the game plays on, unless the build names another.
  if (score && score->FirebaseURL.empty()) score->FirebaseURL = RecordsUrlFor(service.url);
  SetStatus("");
  if (auto* stack = StackManager::Instance(); stack && stack->IsFromLogout) {
    HideLoadingPanel();
    connectionReported_ = true;  // the connection stands; no remembered login after a logout
    return;
  }
  if (service.url.empty()) {
    // No room service: nothing to log in to; the game plays offline as a guest.
    SetOffButton();
    Invoke("LoadGameScene", offlineSplashSeconds, [this] { LoadGameScene(); });
    return;
  }
  LogInfo("account login ready; waiting for the room service");
}

// The account window is made without a parent node, so it is closed here rather than left to go
// with this component's node.
void LoginManager::OnDestroy() { CloseAccountWindow(); }

// An expired weak pointer shows that the memory is gone; this shows that the component was
// destroyed while something still held it. The callbacks make both tests.
bool LoginManager::Alive() const { return !IsDestroyed(); }

void LoginManager::Update() {
  auto* online = MultiplayerManager::Instance();
  const net::RoomClient* client = online ? online->Client() : nullptr;
  SetLabel(ConnectionStatus.Get(), client ? client->StateName() : "Offline");
  // Once leaving_ is set, the retry panel must not come up over the scene change.
  if (!client || leaving_) return;
  // The flag is not reset, so a connection made again later does not start the remembered login a
  // second time.
  if (!connectionReported_ && online->IsConnectedAndReady()) {
    connectionReported_ = true;
    OnRoomServiceConnected();
  }
  // The connection failed or dropped: the retry panel, until the player presses it.
  // A connection made again meanwhile (after a logout's sign-in) takes the panel away.
  Node* failed = FailedToConnect.Get();
  if (!failed) return;
  // While a sign-in is pending, Disconnected is not taken as a failure. The ActiveSelf test keeps
  // the panel from being activated again on each update.
  if (client->State() == net::ClientState::Disconnected && !online->SignInPending() && !failed->ActiveSelf()) {
    failed->SetActive(true);
  } else if (online->IsConnectedAndReady() && failed->ActiveSelf()) {
    failed->SetActive(false);
  }
}

void LoginManager::OnRoomServiceConnected() {
  // For a remembered account the buttons go off before the panel uncovers them, so the player
  // cannot start a second login beside the automatic one.
  if (GetWorld().Store().GetString("Login", "") == "FB") {
    SetOffButton();
    InitializeAlreadyLogin();
  }
  HideLoadingPanel();
}

// Puts the id, name and owner token back from the store before the record is read, because
// UpdateUserInfo later signs in with that owner token. No password is asked for.
void LoginManager::InitializeAlreadyLogin() {
  auto* stack = StackManager::Instance();
  auto& store = GetWorld().Store();
  if (!stack) return;
  stack->user_id = store.GetString("AccessToken", "");
  stack->UserName = store.GetString("UserName", "");
  if (auto* score = ScoreManager::instace()) score->OwnerToken = store.GetString("AccountToken", "");
  AlreadyUserExitsOnFirebase("FB", stack->user_id, stack->UserName);
}

// Hiding the panel is not final: Update shows it again if the client is Disconnected with no
// sign-in pending.
void LoginManager::AgainConnectPhoton() {
  if (Node* failed = FailedToConnect.Get()) failed->SetActive(false);
  if (auto* online = MultiplayerManager::Instance()) online->Reconnect();
}

void LoginManager::SetOffButton() {
  SetInteractable(GuestLoginButton.Get(), false);
  SetInteractable(FaceBookLoginButton.Get(), false);
}

void LoginManager::SetOnButton() {
  SetInteractable(GuestLoginButton.Get(), true);
  SetInteractable(FaceBookLoginButton.Get(), true);
}

void LoginManager::HideLoadingPanel() {
  if (Node* panel = LoadingPanel.Get()) panel->SetActive(false);
}

// The guest button stands for both buttons, since SetOffButton and SetOnButton switch the two
// together. A scene without a guest button gives false.
bool LoginManager::WaitsForPlayer() const {
  Node* guest = GuestLoginButton.Get();
  return connectionReported_ && !leaving_ && !AccountWindow.Get() && guest && guest->button && guest->button->interactable;
}

void LoginManager::SetStatus(const std::string& text) { SetLabel(Status.Get(), text); }

std::string LoginManager::StatusText() const {
  Node* status = Status.Get();
  return status && status->text ? status->text->text : std::string();
}

void LoginManager::LoadGameScene() {
  // Only a wholly blank identity becomes a guest; an id or name already in StackManager is kept.
  if (auto* stack = StackManager::Instance(); stack && stack->user_id.empty() && stack->UserName.empty()) {
    stack->UserName = GuestName(GetWorld().DeviceId());
    if (auto* score = ScoreManager::instace()) score->LoginType = "Guest";
  }
  leaving_ = true;
  GetWorld().Scenes().LoadSceneAsync(1);
}

// ---------------------------------------------------------------- guest

void LoginManager::GuestLogin() {
  SetOffButton();
  CancelInvoke("RetryRecordRead");
  SetStatus("");
  World& world = GetWorld();
  const std::string device = world.DeviceId();
  auto* stack = StackManager::Instance();
  if (stack) {
    stack->user_id.clear();
    stack->UserName = GuestName(device);
  }
  world.Store().SetString("Login", "Guest");
  auto* score = ScoreManager::instace();
  net::RestClient* records = score ? score->Records() : nullptr;
  // Each server issues its own token; a server that does not know the one kept for it has the
  // device claimed again when the hello or a write says so (ScoreManager::ClaimGuestAgain).
  const std::string stored = score ? score->StoredGuestToken() : std::string();
  if (!records || !stored.empty()) {
    if (score) score->OwnerToken = stored;
    AlreadyUserExitsOnFirebase("Guest", device, GuestName(device));
    return;
  }
  // The device's first guest start on this server: claim its record key; the token is its only
  // key to it (kept by ScoreManager for this server).
  score->ClaimGuest([this, self = weak_from_this(), device](const net::LoginReply& reply) {
    if (self.expired() || !Alive()) return;
    if (reply.status == 409) {
      // Claimed before on this device and its token lost: the record can be read, not written.
      LogWarning("this device's guest record was claimed before; its results cannot be written");
    } else if (!reply.ok) {
      SetStatus(GuestClaimErrorText(reply.status, reply.retry_after, reply.error));
      SetOnButton();
      return;
    }
    AlreadyUserExitsOnFirebase("Guest", device, GuestName(device));
  });
}

// ---------------------------------------------------------------- the account login

void LoginManager::FBLogin() {
  SetOffButton();
  CancelInvoke("RetryRecordRead");
  SetStatus("");
  // With the window already open no second one is made, and the buttons stay off behind it.
  if (AccountWindow.Get()) return;
  Node* window = GetWorld().Instantiate("Login/AccountLogin", nullptr, "AccountLogin");
  if (!window) {
    SetOnButton();
    return;
  }
  AccountWindow = window->AsRef();
  BindButton(window, "Content/CancelButton", [this] { CancelAccountLogin(); });
  BindButton(window, "Content/LoginButton", [this] {
    // The fields are looked up at the press, not when the window opens. A missing window or field
    // reads as empty text, which SubmitAccountLogin refuses.
    Node* w = AccountWindow.Get();
    Node* name = w ? w->Find("Content/Name") : nullptr;
    Node* password = w ? w->Find("Content/Password") : nullptr;
    SubmitAccountLogin(name && name->inputField ? name->inputField->text : "",
                       password && password->inputField ? password->inputField->text : "");
  });
}

void LoginManager::ShowLoginError(const std::string& text) {
  if (Node* w = AccountWindow.Get()) SetLabel(w->Find("Content/Error"), text);
}

void LoginManager::CloseAccountWindow() {
  if (Node* w = AccountWindow.Get()) GetWorld().Destroy(w);
  // Cleared at once, so FBLogin and WaitsForPlayer see no window even if the node itself goes
  // later in the frame.
  AccountWindow = {};
}

void LoginManager::CancelAccountLogin() {
  CloseAccountWindow();
  SetOnButton();
  LogInfo("Cancelled - Check log for details");
}

void LoginManager::SubmitAccountLogin(const std::string& name, const std::string& password) {
  if (name.find_first_not_of(' ') == std::string::npos || password.empty()) {  // a name of spaces is none
    ShowLoginError("Type your name and your password.");
    return;
  }
  auto* score = ScoreManager::instace();
  net::RestClient* records = score ? score->Records() : nullptr;
  if (!records) {
    ShowLoginError("There is no game server to log in to.");
    return;
  }
  if (Node* w = AccountWindow.Get()) SetInteractable(w->Find("Content/LoginButton"), false);
  ShowLoginError("");
  records->SetToken("");
  records->Login(name, password, [this, self = weak_from_this()](net::LoginReply reply) {
    if (self.expired() || !Alive()) return;
    HandleLoginResult(reply);
  });
}

void LoginManager::HandleLoginResult(const net::LoginReply& result) {
  if (Node* w = AccountWindow.Get()) SetInteractable(w->Find("Content/LoginButton"), true);
  if (!result.ok) {
    // The window stays for another try; its Cancel gives both buttons back.
    ShowLoginError(LoginErrorText(result.status, result.retry_after, result.error));
    LogInfo("account login refused: " + std::to_string(result.status));
    return;
  }
  CloseAccountWindow();
  auto* stack = StackManager::Instance();
  if (stack) stack->user_id = result.user_id;
  GetWorld().Store().SetString("AccessToken", result.user_id);
  // Held in memory until "/me" succeeds; only then does the token reach the store and OwnerToken,
  // together with the "Login" key.
  accountToken_ = result.token;
  auto* score = ScoreManager::instace();
  net::RestClient* records = score ? score->Records() : nullptr;
  if (!records) return;
  records->SetToken(accountToken_);
  records->Me([this, self = weak_from_this()](net::LoginReply reply) {
    if (self.expired() || !Alive()) return;
    HandlUserNameResult(reply);
  });
}

void LoginManager::HandlUserNameResult(const net::LoginReply& result) {
  LogInfo("/me: status " + std::to_string(result.status) + " id " + result.user_id + " name " + result.name);
  if (!result.ok) {
    LogInfo("Errro fetching name");
    // The player may try again: the buttons come back, with the reason.
    SetStatus(CannotReachText(result.error));
    SetOnButton();
    return;
  }
  auto* stack = StackManager::Instance();
  if (stack) stack->UserName = result.name;
  auto& store = GetWorld().Store();
  // These three keys, with the "AccessToken" stored by HandleLoginResult, are what a later start
  // needs to go on without the player.
  store.SetString("Login", "FB");
  store.SetString("UserName", result.name);
  store.SetString("AccountToken", accountToken_);
  if (auto* score = ScoreManager::instace()) score->OwnerToken = accountToken_;
  AlreadyUserExitsOnFirebase("FB", stack ? stack->user_id : result.user_id, result.name);
}

// ---------------------------------------------------------------- the record

void LoginManager::AlreadyUserExitsOnFirebase(const std::string& LoginType, const std::string& AccessToken,
                                              const std::string& UserName) {
  auto* score = ScoreManager::instace();
  if (!score) return;
  pendingLoginType_ = LoginType;
  pendingAccessToken_ = AccessToken;
  pendingUserName_ = UserName;
  score->ReadRecord(AccessToken, [this, self = weak_from_this(), LoginType, AccessToken, UserName](const RecordRead& read) {
    if (self.expired() || !Alive()) return;
    switch (read.outcome) {
      case RecordRead::Outcome::Found:
        Info = read.info;
        nextRetry_ = 0;
        if (auto* stack = StackManager::Instance()) stack->IsNewPlayer = false;
        UpdateUserInfo();
        break;
      case RecordRead::Outcome::Missing:
        nextRetry_ = 0;
        AuthenticateUserOnFirebase(LoginType, LoginType == "Guest" ? std::string() : AccessToken, UserName);
        break;
      case RecordRead::Outcome::Failed: RetryRecordRead(read.why); break;
    }
  });
}

// With the default settings the waits are 2, 4, 8, 16, 30 and again 30 seconds: doubling 16 gives
// 32, which lastRetrySeconds cuts to 30.
void LoginManager::RetryRecordRead(const std::string& why) {
  // Not knowing the record is not the same as having none: nothing is written, and the read is
  // tried again later; meanwhile the player may pick another login.
  nextRetry_ = nextRetry_ <= 0 ? firstRetrySeconds : std::min(lastRetrySeconds, nextRetry_ * 2);
  LogWarning("record read failed (" + why + "); trying again in " + std::to_string(static_cast<int>(nextRetry_)) + " s");
  SetStatus(RecordReadFailedText(why, nextRetry_));
  SetOnButton();
  // GuestLogin and FBLogin cancel the call under this name, so the player's own choice replaces
  // the waiting retry.
  Invoke("RetryRecordRead", nextRetry_, [this] {
    SetOffButton();
    AlreadyUserExitsOnFirebase(pendingLoginType_, pendingAccessToken_, pendingUserName_);
  });
}

void LoginManager::AuthenticateUserOnFirebase(const std::string& LoginType, const std::string& AccessToken,
                                              const std::string& UserName) {
  // The name the others see keeps to its limits: a long account name is cut to them.
  Info = UserInformation{FitPlayerName(UserName), AccessToken, LoginType, 0, 0};
  if (auto* stack = StackManager::Instance()) stack->IsNewPlayer = true;
  if (auto* score = ScoreManager::instace()) score->UpdateDataOnFirebase(Info);
  UpdateUserInfo();
}

void LoginManager::UpdateUserInfo() {
  SetStatus("");
  // The name the others see is the record's: the one chosen in the profile, or the login's own
  // name the record was made with.
  if (auto* stack = StackManager::Instance()) {
    const std::string shown = FitPlayerName(Info.UserName);
    stack->UserName = shown.empty() ? FitPlayerName(stack->UserName) : shown;
  }
  if (auto* score = ScoreManager::instace()) {
    score->LoginType = Info.LoginType;
    score->WinningHands = Info.TotalWinningHands;
    score->LosingHands = Info.TotalLoseHands;
    // The room service knows the player by the login's id from now on.
    if (auto* online = MultiplayerManager::Instance()) online->SignIn(score->OwnerToken);
  }
  leaving_ = true;
  StartRoutine(EnterMainScene());
}

Routine LoginManager::EnterMainScene() {
  // The menu opens on the signed-in connection (its online entries need it), or without it once
  // the new connection has had its time.
  const double until = GetWorld().Time() + signInWaitSeconds;
  // The manager is fetched again after each wait, as it may have gone in the meantime. Started at
  // time 12 with the default 5 seconds, the wait ends at 17 at the latest.
  for (auto* online = MultiplayerManager::Instance(); online && online->SignInPending() && GetWorld().Time() < until;
       online = MultiplayerManager::Instance())
    co_await WaitForSeconds(0);
  GetWorld().Scenes().LoadSceneAsync(1);
}

void ForgetAccountLogin(World& world) {
  world.Store().DeleteKey("AccountToken");
  auto* score = ScoreManager::instace();
  if (score && !score->OwnerToken.empty()) {
    if (net::RestClient* records = score->Records()) {
      // The logout request needs the token it is to revoke, so the token is set for it and cleared
      // afterwards.
      records->SetToken(score->OwnerToken);
      // The local token is forgotten whatever the server answers; a failed logout is only logged.
      records->Logout([](net::JsonReply reply) {
        if (!reply.Ok()) LogWarning("logout: the server did not revoke the token: " + reply.error);
      });
      records->SetToken("");
    }
    score->OwnerToken.clear();
  }
  if (auto* online = MultiplayerManager::Instance()) online->SignIn("");
}

}  // namespace pondra

#pragma once

#include <string>

#include "accounts/user_information.h"
#include "platform/core/component.h"
#include "platform/core/ref.h"
#include "platform/core/world.h"

namespace pondra {

namespace net {
struct LoginReply;
}

// The login scene's controller: covered until the room service reports the connection, then the
// remembered account login goes on by itself, or the player picks the account login (a name and
// password window) or plays as a guest. Either way the player's record is read, or made when
// there is none, its counts go to ScoreManager and the main scene opens. Without a room service
// (`--server off`) the scene opens the main scene as a guest after a short splash.
//
// Store keys: "Login" ("FB" after an account login, "Guest", "" after logging out),
// "AccessToken" (the account's id), "UserName" (its name), and the owner tokens that writes and
// the room hello carry (never logged): "AccountToken", and the guest's one per server
// ("GuestToken@HOST:PORT", or the single "GuestToken" an older game kept).
class LoginManager : public Component, public ClassInstance<LoginManager> {
 public:
  void Configure(const nlohmann::json& params) override;
  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

  // ---- buttons
  void FBLogin();  // opens the account login window
  void GuestLogin();
  void AgainConnectPhoton();
  void LoadGameScene();  // the main scene without a login (no room service)

  void SetOffButton();
  void SetOnButton();
  void HideLoadingPanel();
  void InitializeAlreadyLogin();

  // ---- the account login window and the "/me" answer
  void SubmitAccountLogin(const std::string& name, const std::string& password);
  void CancelAccountLogin();
  void HandleLoginResult(const net::LoginReply& result);
  void HandlUserNameResult(const net::LoginReply& result);

  // ---- the record
  void AlreadyUserExitsOnFirebase(const std::string& LoginType, const std::string& AccessToken, const std::string& UserName);
  void AuthenticateUserOnFirebase(const std::string& LoginType, const std::string& AccessToken, const std::string& UserName);
  void UpdateUserInfo();

  // The buttons wait for the player: the connection stands, nothing is under way.
  bool WaitsForPlayer() const;
  // The text under the buttons (what went wrong, what happens next); "" when all is well.
  std::string StatusText() const;

  Ref<Node> LoadingPanel, ConnectionStatus, GuestLoginButton, FaceBookLoginButton, FailedToConnect, Status;
  Ref<Node> AccountWindow;  // the open account login window, if any
  UserInformation Info;
  double offlineSplashSeconds = 1.0;
  // Waits before reading the record again after a failed read: doubled each time, up to the last.
  double firstRetrySeconds = 2.0, lastRetrySeconds = 30.0;
  double signInWaitSeconds = 5.0;  // longest wait for the room connection with the login's token

 private:
  void SetStatus(const std::string& text);
  Routine EnterMainScene();
  void OnRoomServiceConnected();
  void RetryRecordRead(const std::string& why);
  void ShowLoginError(const std::string& text);
  void CloseAccountWindow();
  bool Alive() const;

  std::string paths_[6];
  bool connectionReported_ = false;
  bool leaving_ = false;  // the main scene is loading
  double nextRetry_ = 0;
  std::string pendingLoginType_, pendingAccessToken_, pendingUserName_;
  std::string accountToken_;  // the login's token until "/me" has named the account
};

// An account's logout: its token is revoked on the server and forgotten here, and the room
// service is joined again without one. The keys "Login" and "UserName" are the caller's.
void ForgetAccountLogin(World& world);

}  // namespace pondra

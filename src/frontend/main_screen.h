#pragma once

#include <map>
#include <string>
#include <vector>

#include "accounts/user_information.h"
#include "platform/core/component.h"
#include "platform/core/ref.h"
#include "platform/core/world.h"

namespace pondra {

// The main menu's controller and the holder of the match-wide front-end state that the match,
// the results and the window stack read and reset. It sits on the main scene's canvas; the
// objects it drives are found below it by the paths set on the scene.
class MainScreen : public Component, public ClassInstance<MainScreen> {
 public:
  static MainScreen* instace() { return Instance(); }

  void Configure(const nlohmann::json& params) override;
  void Awake() override;
  void Start() override;

  // ---- menu buttons
  void PlayVsComputer();
  void PlayLocalPlayer();
  void SelectPlayerForOnline();
  void SelectPlayerForFriends();
  void PlayerInformationDialogue();
  void CreateSettingPanel();
  void ShowLeaderboard();
  void FortuneWheel();
  void MoreApp();
  void RateUs();
  void WatchVideoAd();
  void FBLogout();

  // ---- offline set-up
  Routine ShowPanel();
  void TwoPlayerSelect();
  void ThreePlayerSelect();
  void FourPlayerSelect();
  void AndroidTwoPlayerSelect();
  void AndroidThreePlayerSelect();
  void AndroidFourPlayerSelect();
  // Creates the board window "Gameplay" and pushes it; the board node, or null.
  // `online`: the board of an online match ("Gameplay/OnlineGameplay", the same board with the
  // online controller and its turn handler).
  Node* InitializeGameplay(bool online = false);
  // Sets the seat names for names mode 0..5 and writes them on the board's labels.
  void WriteTextOfPlayer(int Mode);

  // ---- shown by others
  void AskForConfirmation();  // the quit confirmation, pushed over whatever shows
  void ShowUpdateDialogue();
  // The remote configuration reported a "Version"; a newer one than this build opens the dialog.
  void HandleRemoteUpdate(float remoteVersion);
  void WrongRoomCode();
  // ---- online set-up (online_entries.cpp)
  void OnlineMultiPlayer(bool TwoPlayer, bool FourPlayer, int PawnSelect);
  void GameCreateOrStartGame(bool TwoPlayer, bool FourPlayer);
  void ShowJoinGamePanel(bool TwoPlayer, bool FourPlayer);
  void ShowRoomCode(const std::string& Code);
  void RoomCretedSuccess(const std::string& Code) { ShowRoomCode(Code); }
  void ShareRoomCode();
  void WaitingOpponent();
  // Pops the top window, then builds the online board for the chosen size with its online
  // controllers; the board node, or null.
  Node* StartGame();
  void CheckingLivePlayer();
  void LoadFBDP(const std::string& userID, Node* Profile);
  void HideLoginPanel(const std::string& LoginType);

  // Between matches: not online, not against the computer, no seat names.
  void ResetMatchState();

  float CurrentVersion = 1.6f;
  Ref<Node> PlayerSelectionPanel;
  Ref<Node> QuitGame;
  Ref<Node> MainMenu;
  Ref<Node> GameplayWindow;  // the board made by InitializeGameplay
  Ref<Node> PlayerNamePanel;
  std::string Player1Name, Player2Name, Player3Name, Player4Name;
  std::string playLink = "https://pondra.example/ludo/store";
  Ref<Node> SettingPanel;
  bool IsComputer = false;
  bool IsOnline = false;
  Ref<Node> Name;        // the player's name label
  Ref<Node> UserProfile;  // the player's picture
  Ref<Node> LoginType;    // label of the login/logout button
  std::string Guest = "avatar_guest";
  Ref<Node> OnlinePlayerCount;
  std::vector<UserInformation> FBUsers;
  Ref<Node> LeaderBoard;  // the leaderboard button
  Ref<Node> Showupdate, PlayerInformation, Waiting, RoomCode, SelectPlayer;
  bool IsTwo = true;
  bool IsFour = false;
  Ref<Node> MoreAppObject;
  Ref<Node> LeaderBoardObject;  // permanent window "LeaderBoard"
  Ref<Node> LuckyDay;           // permanent window "Lucky Slots"
  std::string graphApiBase = "http://127.0.0.1:7350";

 private:
  // A window of the menu's table: made under the main menu's parent, named, optionally reset
  // to the centre at scale 1, and pushed.
  Node* OpenWindow(const std::string& templatePath, const std::string& name, bool reset);
  // PlayVsComputer and PlayLocalPlayer: the selection window, once however often it is tapped.
  void OpenPlayerSelection(bool computer);
  // The common part of the six offline starts.
  void StartOfflineMatch(int players, bool computer);
  Routine RefreshLivePlayers();
  Node* Below(const std::string& key) const;

  std::map<std::string, std::string> paths_;
};

}  // namespace pondra

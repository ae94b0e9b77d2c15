#pragma once

#include <map>
#include <string>
#include <vector>

#include "accounts/user_information.h"
#include "frontend/saved_match.h"
#include "platform/core/component.h"
#include "platform/core/ref.h"
#include "platform/core/world.h"

namespace pondra {

class Gameplay;
class MatchEngine;

// What a tap on a guest's dark Leaders button says.
inline constexpr const char* kGuestLeaderboardText = "Accounts have a leaderboard: log in to join it";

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
  // The private room could not be made: the code window tells why and offers to try again.
  void RoomNotMade(const std::string& Text);
  void RoomCretedSuccess(const std::string& Code) { ShowRoomCode(Code); }
  void ShareRoomCode();
  void WaitingOpponent();
  // The remembered private room was re-joined from the main menu: its online board again.
  void OpenBoardForRejoinedRoom(int players);
  // Pops the top window, then builds the online board for the chosen size with its online
  // controllers; the board node, or null.
  Node* StartGame();
  void CheckingLivePlayer();
  void LoadFBDP(const std::string& userID, Node* Profile);
  void HideLoginPanel(const std::string& LoginType);
  // The line under the player's name: a welcome on the device's first menu, "Welcome back" after.
  void ShowGreeting();
  // The leaderboard's rows from the server (menu_server.cpp), then the window is filled.
  void GetUsers();
  // Asks the server for its "Version" (its "/config.json"); a newer one opens the update dialog.
  void CheckRemoteVersion();

  // Between matches: not online, not against the computer, no seat names.
  void ResetMatchState();

  // The result screen's "Play again": the last offline match set up again, same seats and names.
  void PlayAgain();
  bool CanPlayAgain() const { return lastOffline_.players != 0; }

  // The match this menu opened, saved between two rolls (see SavedMatch); a decided match
  // clears the save. Other boards (the console's, a replay) are not saved.
  void SaveMatchInProgress(Gameplay& game);
  // The "Replays" window: the saved match logs, with `message` over them ("" for none).
  void OpenReplays(const std::string& message = "");
  // A board for watching `log` again: its mode's set-up (an online log on the offline board of
  // its room size, the first seat to finish deciding as online), the log's seat names. The
  // board is never saved, counted in the dice statistics nor played again; the board node, or
  // null.
  Node* SetUpReplayBoard(const MatchLog& log);
  // "Continue your match?" when a match was left unfinished by a crash or a closed window.
  void OfferSavedMatch();
  // The dice statistics window: the match on the board (else the last one played) beside every
  // match played on this device, with a fair die's numbers.
  void OpenDiceStatistics();

  // A window of the menu's table: made under the main menu's parent, named, optionally reset
  // to the centre at scale 1, and pushed; null when one of that name is open or being opened.
  Node* OpenWindow(const std::string& templatePath, const std::string& name, bool reset);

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
  Ref<Node> Name;         // the player's name label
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

 private:
  // PlayVsComputer and PlayLocalPlayer: the selection window, once however often it is tapped.
  void OpenPlayerSelection(bool computer);
  // The common part of the six offline starts.
  void StartOfflineMatch(int players, bool computer);
  // An offline match as it stands set up: its size, kind and the names its seats were given.
  struct OfflineSetUp {
    int players = 0;
    bool computer = false;
    std::string names[4];
  } lastOffline_;
  void RememberOfflineSetUp(int players, bool computer);
  Routine PlayAgainAfterGameOver(OfflineSetUp setUp);
  Node* SetUpOfflineBoard(const OfflineSetUp& setUp);
  Node* OpenOfflineBoard(int players, bool computer);
  Routine ResumeSavedMatch(SavedMatch saved);
  // Adds a board's rolls to the device's dice statistics, once per board.
  void CountMatchOnce(MatchEngine& game);
  Ref<Node> savableBoard_;  // the offline board this menu set up (only it is saved)
  Ref<Node> countedBoard_;
  Ref<Node> replayBoard_;  // the board of a replay being watched (never counted nor saved)
  std::vector<LoggedRoll> lastMatchRolls_;
  Routine RefreshLivePlayers();
  Node* Below(const std::string& key) const;

  std::map<std::string, std::string> paths_;
};

}  // namespace pondra

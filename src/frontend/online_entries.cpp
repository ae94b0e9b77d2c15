// The main menu's online entries: a random room from the colour choice, a private room created
// or joined by its code, and the board they build.
#include "accounts/score_manager.h"
#include "frontend/interstitial.h"
#include "frontend/main_screen.h"
#include "frontend/stack_manager.h"
#include "frontend/ui_helpers.h"
#include "match/gameplay.h"
#include "online/multiplayer_manager.h"
#include "online/online_game_play.h"
#include "online/start_online_game.h"
#include "platform/core/log.h"
#include "platform/core/node.h"

namespace pondra {

namespace {
// Online entries need the room service: without a connection a reconnect is asked for and the
// player is told there is none.
bool RoomServiceReady() {
  // A missing manager and a lost connection end the same way for the caller: a toast and false.
  // The reconnect is not waited for, so the player has to press the entry again once the
  // connection is back.
  auto* rooms = MultiplayerManager::Instance();
  if (rooms && rooms->IsConnectedAndReady()) return true;
  if (rooms) rooms->Reconnect();
  if (auto* stack = StackManager::Instance()) stack->showToastOnUiThread("No Internet Connection");
  return false;
}

void PopTop() {
  if (auto* stack = StackManager::Instance()) PopAndDestroy(*stack);
}

// The room-code window shows the code (title, code, message, share), or, when the room could
// not be made, its "NotMade" card with the reason and a button to try again.
void ShowRoomMade(Node& window, bool made) {
  for (const char* part : {"Content/Title", "Content/UpdateText", "Content/Message", "Content/Share"})
    if (Node* n = window.Find(part)) n->SetActive(made);
  if (Node* n = window.Find("Content/NotMade")) n->SetActive(!made);
}
}  // namespace

void MainScreen::SelectPlayerForOnline() {
  if (!RoomServiceReady()) return;
  if (Node* window = OpenWindow("MainMenu/Select Player", "SelectPlayer", false)) SelectPlayer = window->AsRef();
}

void MainScreen::SelectPlayerForFriends() {
  if (!RoomServiceReady()) return;
  if (Node* window = OpenWindow("MainMenu/CreateOrJoin", "SelectPlayer", true)) SelectPlayer = window->AsRef();
}

void MainScreen::WrongRoomCode() {
  LogInfo("No Such a Room Found");
  if (auto* stack = StackManager::Instance()) stack->showToastOnUiThread("No Such a Room Found");
}

void MainScreen::OnlineMultiPlayer(bool TwoPlayer, bool FourPlayer, int PawnSelect) {
  IsTwo = TwoPlayer;
  IsFour = FourPlayer;
  PopTop();  // the colour choice
  IsComputer = false;
  IsOnline = true;
  Node* board = StartGame();
  if (auto* rooms = MultiplayerManager::Instance()) rooms->FindingOpponent();
  // The waiting window is opened after StartGame, because StartGame begins by popping the top
  // window and would take this one away.
  WaitingOpponent();
  if (OnlineGamePlay* game = board ? board->GetComponent<OnlineGamePlay>() : nullptr) game->SetPawnSelect(PawnSelect);
}

void MainScreen::GameCreateOrStartGame(bool TwoPlayer, bool FourPlayer) {
  IsTwo = TwoPlayer;
  IsFour = FourPlayer;
  PopTop();  // the create-or-join window
  IsComputer = false;
  IsOnline = true;
  StartGame();
  if (auto* rooms = MultiplayerManager::Instance()) rooms->CreateRoomWithCode();
}

void MainScreen::ShowJoinGamePanel(bool TwoPlayer, bool FourPlayer) {
  IsTwo = TwoPlayer;
  IsFour = FourPlayer;
  Node* window = OpenWindow("MainMenu/Join Game", "JoinGame", false);
  if (!window) return;
  // The window is captured as a Ref and looked up again on the press, so a window that has gone
  // gives an empty code rather than a stale pointer.
  BindButton(window, "Content/YES", [this, w = window->AsRef()] {
    Node* panel = w.Get();
    Node* field = panel ? panel->Find("Content/InputField") : nullptr;
    // The text is copied out before PopTop, since the input field belongs to the window being
    // popped.
    const std::string code = field && field->inputField ? field->inputField->text : std::string();
    PopTop();  // the join window
    IsOnline = true;
    IsComputer = false;
    StartGame();  // pops the create-or-join window
    if (auto* rooms = MultiplayerManager::Instance()) rooms->JoinRoomWithCode(code);
  });
}

void MainScreen::ShowRoomCode(const std::string& Code) {
  Node* window = RoomCode.Get();  // a new code after a taken one or another try: the same window
  if (!window) {
    window = OpenWindow("MainMenu/RoomCode", "RoomCode", false);
    if (!window) return;
    RoomCode = window->AsRef();
    BindButton(window, "Content/Share", [] { ShareScreenFromMenu(); });
    BindButton(window, "Content/NotMade/TryAgain", [] {
      if (!RoomServiceReady()) return;
      if (auto* rooms = MultiplayerManager::Instance()) rooms->CreateRoomWithCode();
    });
  }
  ShowRoomMade(*window, true);
  SetLabel(window->Find("Content/UpdateText"), Code);
}

void MainScreen::RoomNotMade(const std::string& Text) {
  LogInfo("the room could not be made: " + Text);
  Node* window = RoomCode.Get();
  if (!window) {
    if (auto* stack = StackManager::Instance()) stack->showToastOnUiThread(Text);
    return;
  }
  SetLabel(window->Find("Content/NotMade/Message"), Text);
  ShowRoomMade(*window, false);
}

void MainScreen::ShareRoomCode() {
  // With no code window open the call does nothing.
  if (Node* window = RoomCode.Get())
    if (Node* share = window->Find("Content/Share"); share && share->button) share->button->interactable = true;
}

void MainScreen::OpenBoardForRejoinedRoom(int players) {
  // Online boards are built for two or four players; another size leaves the flags, the windows
  // and the menu as they were.
  if (players != 2 && players != 4) return;
  IsTwo = players == 2;
  IsFour = players == 4;
  IsComputer = false;
  IsOnline = true;
  // No room call follows, unlike in the other entries, because the room has already been rejoined.
  StartGame();
}

void MainScreen::WaitingOpponent() {
  if (Node* window = OpenWindow("MainMenu/Waiting", "Waiting", false)) Waiting = window->AsRef();
}

Node* MainScreen::StartGame() {
  PopTop();
  if (!IsTwo && !IsFour) return nullptr;
  const int size = IsTwo ? 2 : 4;
  if (auto* score = ScoreManager::instace()) {
    score->TwoPlayer = size == 2;
    score->ThreePlayer = false;
    score->FourPlayer = size == 4;
  }
  if (Node* menu = MainMenu.Get()) menu->SetActive(false);
  Node* board = InitializeGameplay(true);
  if (!board) return nullptr;
  if (auto* rooms = MultiplayerManager::Instance()) rooms->RoomPlayer = static_cast<std::int8_t>(size);
  auto* game = board->GetComponent<OnlineGamePlay>();
  if (!game) return board;
  if (size == 2)
    game->OnlineTwoPlayer();
  else
    game->OnlineFourPlayer();
  return board;
}

}  // namespace pondra

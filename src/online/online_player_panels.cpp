// The online board's player panels: each seat's name and picture, from the main menu for the own
// seat and from the other players' records on the record store for theirs, and the buttons that
// open the player-information window. Part of OnlineTimer, the component that keeps them.
#include "accounts/remote_picture.h"
#include "accounts/score_manager.h"
#include "online/multiplayer_manager.h"
#include "online/online_game_play.h"
#include "online/online_menu.h"
#include "online/online_timer.h"
#include "online/seating.h"
#include "platform/core/component_settings.h"
#include "platform/core/log.h"
#include "platform/core/node.h"
#include "platform/net/room_client.h"

namespace pondra {

namespace {

void SetText(Node* label, const std::string& text) {
  if (!label) return;
  if (!label->text) label->text.emplace();
  label->text->text = text;
}

std::string Numbered(int number) { return "the player numbered " + std::to_string(number); }
}  // namespace

void OnlineTimer::ConfigurePanels(const nlohmann::json& params) {
  for (std::size_t k = 0; k < 4; ++k) {
    const std::string seat = std::to_string(k + 1);
    ReadSetting(params, ("Player" + seat).c_str(), labelPaths_[k]);
    ReadSetting(params, ("Player" + seat + "Profile").c_str(), profilePaths_[k]);
    ReadSetting(params, ("PlayerInfo" + seat).c_str(), infoPaths_[k]);
  }
}

void OnlineTimer::FindPanels() {
  Node& root = GetNode();
  auto find = [&root](const std::string& path, Ref<Node>& field) {
    if (path.empty()) return;
    if (Node* n = root.Find(path))
      field = n->AsRef();
    else
      LogError("OnlineTimer: the board has no '" + path + "'");
  };
  for (std::size_t k = 0; k < 4; ++k) {
    find(labelPaths_[k], PlayerLabel[k]);
    find(profilePaths_[k], PlayerProfile[k]);
    find(infoPaths_[k], PlayerInfoButton[k]);
  }
  // The other seats' records of an earlier match are not this match's: until a record arrives,
  // the information window shows no login and zero hands for the seat.
  if (auto* score = ScoreManager::instace())
    for (int seat = 2; seat <= 4; ++seat) {
      const auto record = score->RecordOfSeat(seat);
      record.LoginType->clear();
      *record.WinningHands = *record.LosingHands = 0;
    }
}

void OnlineTimer::Start() {
  // The panels open the player-information window; on a board of any other match they stay off.
  auto* game = GetNode().GetComponent<OnlineGamePlay>();
  for (std::size_t k = 0; k < 4; ++k) {
    Node* button = PlayerInfoButton[k].Get();
    if (!button) continue;
    if (!button->button) button->button.emplace();
    button->button->interactable = game != nullptr;
    if (!game) continue;
    const int index = static_cast<int>(k) + 1;
    button->button->AddListener([ref = Ref<OnlineGamePlay>(game), index] {
      if (OnlineGamePlay* g = ref.Get()) g->PlayerInformationDialogue(index);
    });
  }
}

Node* OnlineTimer::NameLabelOf(Player seat) const {
  return IsSeat(seat) ? PlayerLabel[static_cast<std::size_t>(seat)].Get() : nullptr;
}

Node* OnlineTimer::PictureOf(Player seat) const {
  return IsSeat(seat) ? PlayerProfile[static_cast<std::size_t>(seat)].Get() : nullptr;
}

// ---------------------------------------------------------------- the own seat

void OnlineTimer::RefreshLocalPanel() {
  MultiplayerManager* rooms = MultiplayerManager::Instance();
  net::RoomClient* client = rooms ? rooms->Client() : nullptr;
  OnlineMenu* menu = GetOnlineMenu();
  if (!client || !client->InRoom() || !menu) return;
  Node* name = menu->MenuPlayerName();
  const std::string text = name && name->text ? name->text->text : std::string();
  menu->SetSeatName(1, text);
  if (Node* label = PlayerLabel[0].Get(); label && marks_[0].empty() && (!label->text || label->text->text != text))
    SetText(label, text);
  Node* picture = menu->MenuPlayerPicture();
  Node* own = PlayerProfile[0].Get();
  if (picture && picture->image && own) {
    if (!own->image) own->image.emplace();
    own->image->picture = picture->image->picture;
  }
}

// ---------------------------------------------------------------- the other seats

void OnlineTimer::AssignNaming(const std::string& AccessToken, int RemoteID, int LocalID) {
  if (AccessToken.empty()) {
    // An empty key would name the whole collection, not a record.
    LogWarning(Numbered(RemoteID) + " has no record key (\"Info\"): its panel stays as it is");
    return;
  }
  auto* score = ScoreManager::instace();
  if (!score) return;
  score->ReadRecord(AccessToken, [self = Ref<OnlineTimer>(this), AccessToken, RemoteID, LocalID](const RecordRead& read) {
    OnlineTimer* clock = self.Get();
    if (!clock) return;  // the board is gone
    switch (read.outcome) {
      case RecordRead::Outcome::Found: clock->UpdateUserInfo(read.info, RemoteID, LocalID); return;
      case RecordRead::Outcome::Missing:
        LogWarning("no record of " + Numbered(RemoteID) + " (" + AccessToken + "): its panel stays as it is");
        return;
      case RecordRead::Outcome::Failed:
        LogWarning("the record of " + Numbered(RemoteID) + " (" + AccessToken + ") cannot be read: " + read.why +
                   "; its panel stays as it is");
        return;
    }
  });
}

void OnlineTimer::UpdateUserInfo(const UserInformation& Info, int RemoteID, int LocalID) {
  MultiplayerManager* rooms = MultiplayerManager::Instance();
  const bool twoPlayers = !rooms || rooms->RoomPlayer == 2;
  const int seat = twoPlayers ? 3 : SeatNumber(SeatOfNumber(RemoteID, LocalID)) + 1;
  if (seat >= 2 && seat <= 4) {
    if (OnlineMenu* menu = GetOnlineMenu()) menu->SetSeatName(seat, Info.UserName);
    LoadFBDP(Info.LoginType, Info.AccessToken, PlayerProfile[static_cast<std::size_t>(seat - 1)].Get());
    if (auto* score = ScoreManager::instace()) {
      const auto record = score->RecordOfSeat(seat);
      *record.LoginType = Info.LoginType;
      *record.WinningHands = Info.TotalWinningHands;
      *record.LosingHands = Info.TotalLoseHands;
    }
  } else {
    LogWarning("the record of " + Numbered(RemoteID) + " names this phone's own number " + std::to_string(LocalID) +
               ": it is not shown");
  }
  for (int k = 2; k <= 4; ++k) ShowSeatName(k);
}

void OnlineTimer::ShowSeatName(int seat) {
  const auto k = static_cast<std::size_t>(seat - 1);
  if (!marks_[k].empty()) return;
  OnlineMenu* menu = GetOnlineMenu();
  const std::string name = menu ? menu->SeatName(seat) : std::string();
  // A seat whose record has not come keeps what its label shows.
  if (!name.empty()) SetText(PlayerLabel[k].Get(), name);
}

void OnlineTimer::SetSeatMark(Player seat, const std::string& mark) {
  if (!IsSeat(seat)) return;
  const auto k = static_cast<std::size_t>(seat);
  marks_[k] = mark;
  if (!mark.empty()) {
    SetText(PlayerLabel[k].Get(), mark);
  } else if (seat != Player::Player1) {
    ShowSeatName(static_cast<int>(k) + 1);
  }  // the own seat's name comes back with the next frame's refresh
}

void OnlineTimer::LoadFBDP(const std::string& userID, const std::string& AccessToken, Node* Profile) {
  LogInfo(userID);
  if (!Profile) return;
  if (userID == "Guest") {
    OnlineMenu* menu = GetOnlineMenu();
    if (!Profile->image) Profile->image.emplace();
    Profile->image->picture = menu ? menu->GuestPicture() : std::string("avatar_guest");
    return;
  }
  LoadPlayerPicture(GetWorld(), AccessToken, Profile);
}

// ---------------------------------------------------------------- the information window

void OnlineGamePlay::PlayerInformationDialogue(int Index) {
  OnlineMenu* menu = GetOnlineMenu();
  if (Node* window = menu ? menu->OpenPlayerInformation(GetNode(), Index) : nullptr) PlayerInformation = window->AsRef();
}

}  // namespace pondra

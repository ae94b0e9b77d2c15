#include "frontend/player_info.h"

#include "accounts/score_manager.h"
#include "frontend/login_texts.h"
#include "frontend/main_screen.h"
#include "frontend/ui_helpers.h"
#include "online/online_timer.h"

namespace pondra {

void PlayerInfo::Awake() {
  RegisterAsInstance();
  auto keep = [this](const char* path, Ref<Node>& field) {
    if (Node* n = GetNode().Find(path)) field = n->AsRef();
  };
  keep("Content/UserName", UserName);
  keep("Content/LoginType", LoginType);
  keep("Content/WinHands/Value", WinHands);
  keep("Content/LoseHands/Value", LoseHands);
  keep("Content/UserProfile", UserProfile);
  keep("Content/Closebtn", Closebtn);
  if (Node* close = Closebtn.Get(); close && close->button)
    close->button->AddListener(CloseTopWindow);
}

void PlayerInfo::ShowAllPlayerinformation(int PlayerIndex) {
  if (PlayerIndex == 1) {
    ShowUserInformation();
    return;
  }
  if (PlayerIndex < 2 || PlayerIndex > 4) return;
  const auto seat = static_cast<Player>(PlayerIndex - 1);
  if (OnlineTimer* panels = OnlineTimer::Instance()) {
    Node* picture = panels->PictureOf(seat);
    if (Node* target = UserProfile.Get(); target && picture && picture->image) target->image = picture->image;
    Node* name = panels->NameLabelOf(seat);
    SetLabel(UserName.Get(), name && name->text ? name->text->text : std::string());
  }
  auto* score = ScoreManager::instace();
  const auto record = score ? score->RecordOfSeat(PlayerIndex) : ScoreManager::SeatRecord{};
  if (!record.LoginType) return;
  SetLabel(LoginType.Get(), LoginKindText(*record.LoginType));
  SetLabel(WinHands.Get(), std::to_string(*record.WinningHands));
  SetLabel(LoseHands.Get(), std::to_string(*record.LosingHands));
}

void PlayerInfo::ShowUserInformation() {
  auto* menu = MainScreen::instace();
  auto* score = ScoreManager::instace();
  if (menu) {
    Node* picture = menu->UserProfile.Get();
    if (Node* target = UserProfile.Get(); target && picture && picture->image) target->image = picture->image;
    Node* name = menu->Name.Get();
    SetLabel(UserName.Get(), name && name->text ? name->text->text : std::string());
  }
  if (!score) return;
  SetLabel(LoginType.Get(), LoginKindText(score->LoginType));
  SetLabel(WinHands.Get(), std::to_string(score->WinningHands));
  SetLabel(LoseHands.Get(), std::to_string(score->LosingHands));
}

}  // namespace pondra

#include "frontend/player_info.h"

#include "accounts/player_name.h"
#include "accounts/score_manager.h"
#include "frontend/login_texts.h"
#include "frontend/main_screen.h"
#include "frontend/own_record.h"
#include "frontend/ui_helpers.h"
#include "online/online_timer.h"
#include "platform/core/node.h"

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
  keep("Content/NameField", NameField);
  keep("Content/SaveName", SaveName);
  keep("Content/NameStatus", NameStatus);
  if (Node* close = Closebtn.Get(); close && close->button) close->button->AddListener(CloseTopWindow);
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

namespace pondra {

namespace {
const Color kRefusedColour{192, 57, 43, 255};
const Color kSavedColour{46, 125, 50, 255};

void SetStatus(Node* status, const std::string& text, Color colour) {
  SetLabel(status, text);
  if (status && status->text) status->text->color = colour;
}
}  // namespace

void PlayerInfo::OfferNameChoice() {
  Node* field = NameField.Get();
  Node* save = SaveName.Get();
  if (!field || !save || !field->inputField) return;
  Node* label = UserName.Get();
  field->inputField->text = label && label->text ? label->text->text : std::string();
  field->SetActive(true);
  save->SetActive(true);
  if (label) label->SetActive(false);
  if (save->button)
    save->button->AddListener([this] {
      Node* f = NameField.Get();
      ChooseName(f && f->inputField ? f->inputField->text : std::string());
    });
}

void PlayerInfo::ChooseName(const std::string& typed) {
  std::string why;
  const std::optional<std::string> name = CheckPlayerName(typed, why);
  if (!name) {
    SetStatus(NameStatus.Get(), why, kRefusedColour);
    return;
  }
  ChangeOwnName(GetWorld(), *name);
  if (Node* f = NameField.Get(); f && f->inputField) f->inputField->text = *name;
  SetLabel(UserName.Get(), *name);
  SetStatus(NameStatus.Get(), "Saved: the others see " + *name + ".", kSavedColour);
}

}  // namespace pondra

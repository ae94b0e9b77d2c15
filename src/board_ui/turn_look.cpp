#include "board_ui/turn_look.h"

#include <cmath>

#include "match/match_context.h"
#include "match/match_engine.h"
#include "match/player.h"
#include "platform/core/node.h"
#include "platform/core/world.h"

namespace pondra {

namespace {
constexpr float kPi = 3.14159265f;
const char* const kSeatNames[] = {"Player1", "Player2", "Player3", "Player4"};
// Pale seat colours for the name plate of the seat to move.
const Color kPlateTint[] = {{255, 214, 210, 255}, {255, 240, 190, 255}, {205, 226, 255, 255}, {208, 240, 208, 255}};
const Color kPlate{255, 255, 255, 255};
constexpr std::uint8_t kIdleDieAlpha = 150;

// The rolling pictures share the "dice_" prefix and must be ruled out: "dice_3" is a face,
// "dice_roll_1" is not.
bool IsFace(const std::string& picture) { return picture.rfind("dice_", 0) == 0 && picture.rfind("dice_roll", 0) != 0; }
}  // namespace

void TurnLook::Start() {
  Node& root = GetNode();
  engine_ = root.GetComponent<MatchEngine>();
  for (int k = 0; k < 4; ++k) {
    std::string seat = kSeatNames[k];
    if (Node* n = root.Find("Content/TurnGlow/" + seat)) {
      seats_[k].glow = n->AsRef();
      n->ambient = true;
    }
    if (Node* n = root.Find("Content/PlayerNamePanel/" + seat)) seats_[k].plate = n->AsRef();
    if (Node* n = root.Find("Content/ProfilePanel/" + seat)) seats_[k].face = n->AsRef();
    if (Node* n = root.Find("Content/Dices/" + seat)) {
      seats_[k].die = n->AsRef();
      n->ambient = true;  // its pulse; a new face is drawn at once all the same
      // Starting from the picture already shown keeps the first Update from taking it for a fresh
      // landing.
      if (n->image) seats_[k].shownFace = n->image->picture;
    }
  }
  if (Node* n = root.Find("Content/YourTurn")) prompt_ = n->AsRef();
}

void TurnLook::Update() {
  if (!engine_) return;
  double now = GetWorld().Time();
  int turn = SeatNumber(engine_->PlayerTurn);
  bool decided = engine_->IsGameOver;
  Node* turnDie = seats_[turn].die.Get();
  bool computer = engine_->IsPlayerAsBoat(engine_->PlayerTurn);
  bool canRoll = turnDie && turnDie->button && turnDie->button->interactable;
  bool waiting = !decided && engine_->Dice1 == 0 && (canRoll || computer);
  for (int k = 0; k < 4; ++k) {
    ShowSeat(k, !decided && k == turn, waiting && k == turn, now);
    // A computer seat shows the computer's picture.
    if (Node* face = seats_[k].face.Get(); face && face->image && engine_->IsPlayerAsBoat(static_cast<Player>(k)))
      face->image->picture = "avatar_computer";
  }
  bool person = canRoll && !computer && (engine_->PlayerTurn == Player::Player1 || !engine_->IsOnline());
  std::string text = "Your turn";
  if (!engine_->HasComputerSeats() && !engine_->IsOnline()) {
    std::string name = engine_->Context().SeatName(engine_->PlayerTurn);
    if (!name.empty()) text = "Your turn, " + name;
  }
  ShowPrompt(waiting && person, text);
}

void TurnLook::ShowSeat(int k, bool toMove, bool waiting, double now) {
  Seat& s = seats_[k];
  float pulse = 0.5f + 0.5f * std::sin(static_cast<float>(now) * 2 * kPi / 0.9f);
  if (Node* glow = s.glow.Get()) {
    if (glow->ActiveSelf() != toMove) glow->SetActive(toMove);
    if (toMove && glow->image) {
      glow->image->color.a = static_cast<std::uint8_t>(150 + 105 * pulse);
      glow->drawScale = 1 + 0.06f * pulse;
    }
  }
  if (Node* plate = s.plate.Get(); plate && plate->image) plate->image->color = toMove ? kPlateTint[k] : kPlate;
  Node* die = s.die.Get();
  if (!die || !die->image) return;
  const std::string& face = die->image->picture;
  if (face != s.shownFace) {
    if (IsFace(face) && !IsFace(s.shownFace)) s.settledAt = now;  // the roll has landed
    s.shownFace = face;
  }
  float base = toMove ? kTurnDie : 1.0f;
  float scale = base;
  if (waiting) scale = base * (1 + kPulse * pulse);
  double sinceSettled = now - s.settledAt;
  if (s.settledAt >= 0 && sinceSettled < kBounceSeconds) {
    float t = static_cast<float>(sinceSettled / kBounceSeconds);
    scale = base * (1 + 0.22f * std::sin(kPi * t) * (1 - t));
  }
  die->drawScale = scale;
  die->image->color.a = toMove ? 255 : kIdleDieAlpha;
}

void TurnLook::ShowPrompt(bool show, const std::string& text) {
  Node* prompt = prompt_.Get();
  if (!prompt) return;
  if (prompt->ActiveSelf() != show) prompt->SetActive(show);
  if (Node* label = prompt->Find("Text"); label && label->text) label->text->text = text;
}

}  // namespace pondra

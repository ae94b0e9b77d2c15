/*
 * Places and animates the turn arrow and the markers over movable tokens. The match reaches it
 * through the TurnHints part it registers as. ShowHelp moves the single arrow to a seat's side,
 * while ShowMoveTokenHint adds one marker per call under MoveTokenParent, where they stay until
 * ClearMoveTokenParent destroys them. Both bounces are endless tweens measured from the node's
 * position when they start.
 */
#include "board_ui/help_indicator.h"

#include <nlohmann/json.hpp>

#include "match/board_lookup.h"
#include "match/game_board_point.h"
#include "platform/core/component_settings.h"
#include "platform/core/log.h"
#include "platform/core/node.h"

namespace pondra {

namespace {
constexpr float kArrowY = 290;
constexpr float kBounce = 10;
constexpr double kBounceSeconds = 0.2;
constexpr float kHintAbove = 20;
}  // namespace

void HelpIndicator::Configure(const nlohmann::json& params) {
  ReadSetting(params, "MoveTokenParent", moveTokenParentPath_);
}

void HelpIndicator::Awake() {
  RegisterAsInstance();
  RegisterAsLivePart<TurnHints>(this);
  // The path is looked up from the arrow's parent; an arrow without one searches below itself.
  Node* base = GetNode().Parent() ? GetNode().Parent() : &GetNode();
  if (Node* parent = base->Find(moveTokenParentPath_))
    MoveTokenParent = parent->AsRef();
  else
    LogError("HelpIndicator: no '" + moveTokenParentPath_ + "' beside the turn arrow");
}

void HelpIndicator::Start() {
  GetNode().ambient = true;  // the arrow's bob is decoration
  RegisterAsInstance();
  RegisterAsLivePart<TurnHints>(this);
}

void HelpIndicator::ShowHelp(Player player) {
  if (!IsSeat(player)) return;
  // The old bounce must end before the arrow is placed, or it would go on moving it from the last
  // seat's position.
  StopAnimation();
  bool lower = player == Player::Player1 || player == Player::Player2;
  bool right = player == Player::Player2 || player == Player::Player3;
  Node& arrow = GetNode();
  // Resetting x to 0 also removes whatever offset the cancelled bounce left. Player3, upper and
  // right, gets (0, 290) and a half turn.
  arrow.anchoredPosition = {0, lower ? -kArrowY : kArrowY, 0};
  arrow.rotationZ = right ? 180.0f : 0.0f;
  StartAnimation();
}

void HelpIndicator::StartAnimation() {
  Node& arrow = GetNode();
  // The target is relative to the current x, so a start from 0 swings between 0 and 10.
  GetWorld().Tweens().MoveLocalX(arrow, arrow.anchoredPosition.x + kBounce, kBounceSeconds).SetEase(Ease::Linear).SetLoopPingPong();
}

void HelpIndicator::StopAnimation() { GetWorld().Tweens().CancelAll(GetNode()); }

void HelpIndicator::ShowMoveTokenHint(Node* Token, int Index) {
  Node* parent = MoveTokenParent.Get();
  if (!Token || !parent) return;
  Node* marker = GetWorld().Instantiate("GamePlay/Location", parent, "TokenHint");
  if (!marker) return;
  // Holds only the newest marker; earlier ones are reached through the parent.
  TokenHint = marker->AsRef();
  auto seat = PlayerFromTag(Token->Tag());
  GameBoardPoint* board = BoardComponent<GameBoardPoint>(GetNode());
  Vec3 at;
  // The plain point of the square (or the yard spot), never the stacked offset.
  if (seat && board && board->PositionOf(*seat, TokenNumber(Token->Name()), Index, at)) marker->anchoredPosition = at + Vec3{0, kHintAbove, 0};
  marker->localScale = {1, 1, 1};
  marker->ambient = true;
  CreateLayer(marker, kHintLayer);
  // Comes after the placing because the bounce starts from the y just set: a square at y 100 puts
  // the marker at 120, moving to 130 and back.
  StartAnimationToken(marker);
}

void HelpIndicator::ClearMoveTokenParent() {
  Node* parent = MoveTokenParent.Get();
  if (!parent) return;
  // Goes through the parent's children, so the markers of all movable tokens go, not just the one
  // in TokenHint.
  for (auto& child : parent->Children()) GetWorld().Destroy(child.get());
}

void HelpIndicator::StartAnimationToken(Node* Hint) {
  if (!Hint) return;
  GetWorld().Tweens().MoveLocalY(*Hint, Hint->anchoredPosition.y + kBounce, kBounceSeconds).SetEase(Ease::Linear).SetLoopPingPong();
}

void HelpIndicator::CreateLayer(Node* Kookari, int Layer) {
  if (Kookari) Kookari->drawLayer = Layer;
}

}  // namespace pondra

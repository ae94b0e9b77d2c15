#include "board_ui/help_indicator.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "board_ui/turn_look.h"
#include "match/board_lookup.h"
#include "match/game_board_point.h"
#include "platform/core/component_settings.h"
#include "platform/core/draw_list.h"
#include "platform/core/log.h"
#include "platform/core/node.h"

namespace pondra {

namespace {
constexpr float kArrowY = 290;       // without the seats' dice: below or above the board
constexpr float kArrowWidth = 70;    // canvas units, whatever the board's scale: at least this,
constexpr float kArrowToDie = 0.8f;  // and grown with a large die to this share of its width
constexpr float kArrowGap = 4;       // canvas units between the arrow's tip and the grown die
constexpr float kBounce = 10;        // board units: the move hints, and the arrow without dice
constexpr float kArrowBounce = 14;   // canvas units: the arrow beside a die
constexpr double kBounceSeconds = 0.2;
// A marker rests just over its token's top and bounces down into it, so that it never reaches
// the token on the next square (39 units on, 17 of which that token covers).
constexpr float kHintAbove = 11;
constexpr float kHintBounce = -5;
}  // namespace

void HelpIndicator::Configure(const nlohmann::json& params) { ReadSetting(params, "MoveTokenParent", moveTokenParentPath_); }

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
  hook_ = GetWorld().AddBeforeDraw([this] { FollowTokens(); });
}

void HelpIndicator::OnDestroy() {
  if (hook_) GetWorld().RemoveBeforeDraw(hook_);
  hook_ = 0;
}

void HelpIndicator::FollowTokens() {
  // A stacked token is drawn off its rules' place, inside its square: its marker goes with it.
  for (auto& [markerRef, tokenRef] : hinted_) {
    Node* marker = markerRef.Get();
    Node* token = tokenRef.Get();
    if (!marker || !token) continue;
    // As large as its token is drawn, and as far over its centre.
    marker->drawOffset = {token->anchoredPosition.x + token->drawOffset.x - marker->anchoredPosition.x,
                          (token->drawScale - 1) * kHintAbove};
    marker->drawScale = token->drawScale;
  }
}

void HelpIndicator::ShowHelp(Player player) {
  if (!IsSeat(player)) return;
  StopAnimation();
  shown_ = player;
  if (!PointAtDie(player)) {
    bool lower = player == Player::Player1 || player == Player::Player2;
    bool right = player == Player::Player2 || player == Player::Player3;
    Node& arrow = GetNode();
    arrow.anchoredPosition = {0, lower ? -kArrowY : kArrowY, 0};
    arrow.rotationZ = right ? 180.0f : 0.0f;
    bounceAway_ = kBounce;
  }
  StartAnimation();
}

float HelpIndicator::ArrowWidth(float dieSize) { return std::max(kArrowWidth, kArrowToDie * dieSize); }

float HelpIndicator::RoomBesideDie(float dieSize) { return kArrowGap + ArrowWidth(dieSize) + kArrowBounce; }

void HelpIndicator::PlaceAgain() {
  if (shown_) ShowHelp(*shown_);
}

// Beside the seat's die, on the side towards the screen's middle, pointing at it; the die is
// taken at its size as the seat to play (grown and pulsing), so the arrow never covers it.
bool HelpIndicator::PointAtDie(Player player) {
  Node& arrow = GetNode();
  Node* board = arrow.Parent();
  Node* root = board ? board->Parent() : nullptr;
  Node* die = root ? root->Find("Content/Dices/" + PlayerTag(player)) : nullptr;
  if (!die || !die->Parent() || arrow.size.x <= 0) return false;
  CanvasTransform onBoard = ComputeCanvasTransform(*board);
  float boardScale = onBoard.scale.x;
  if (boardScale <= 0) return false;
  CanvasTransform dice = ComputeCanvasTransform(*die->Parent());
  Vec2 dieAt{dice.position.x + die->anchoredPosition.x * dice.scale.x, dice.position.y + die->anchoredPosition.y * dice.scale.y};
  float dieSize = die->size.x * dice.scale.x;
  float dieHalf = dieSize * TurnLook::kLargestTurnDie / 2;
  float width = ArrowWidth(dieSize);
  float towardsMiddle = dieAt.x <= onBoard.position.x ? 1.0f : -1.0f;
  Vec2 at{dieAt.x + towardsMiddle * (dieHalf + kArrowGap + width / 2), dieAt.y};
  float scale = width / (arrow.size.x * boardScale);
  arrow.localScale = {scale, scale, 1};
  arrow.anchoredPosition = {(at.x - onBoard.position.x) / boardScale, (at.y - onBoard.position.y) / boardScale, 0};
  arrow.rotationZ = towardsMiddle > 0 ? 0.0f : 180.0f;  // the picture points left
  bounceAway_ = towardsMiddle * kArrowBounce / boardScale;
  return true;
}

void HelpIndicator::StartAnimation() {
  Node& arrow = GetNode();
  GetWorld()
      .Tweens()
      .MoveLocalX(arrow, arrow.anchoredPosition.x + bounceAway_, kBounceSeconds)
      .SetEase(Ease::Linear)
      .SetLoopPingPong();
}

void HelpIndicator::StopAnimation() { GetWorld().Tweens().CancelAll(GetNode()); }

void HelpIndicator::ShowMoveTokenHint(Node* Token, int Index) {
  Node* parent = MoveTokenParent.Get();
  if (!Token || !parent) return;
  Node* marker = GetWorld().Instantiate("GamePlay/Location", parent, "TokenHint");
  if (!marker) return;
  TokenHint = marker->AsRef();
  auto seat = PlayerFromTag(Token->Tag());
  GameBoardPoint* board = BoardComponent<GameBoardPoint>(GetNode());
  Vec3 at;
  // Over the plain point of the square (or the yard spot); drawn over its own token (FollowTokens).
  if (seat && board && board->PositionOf(*seat, TokenNumber(Token->Name()), Index, at))
    marker->anchoredPosition = at + Vec3{0, kHintAbove, 0};
  hinted_.push_back({marker->AsRef(), Token->AsRef()});
  FollowTokens();
  marker->localScale = {1, 1, 1};
  marker->ambient = true;
  CreateLayer(marker, kHintLayer);
  StartAnimationToken(marker);
}

void HelpIndicator::ClearMoveTokenParent() {
  Node* parent = MoveTokenParent.Get();
  hinted_.clear();
  if (!parent) return;
  for (auto& child : parent->Children()) GetWorld().Destroy(child.get());
}

void HelpIndicator::StartAnimationToken(Node* Hint) {
  if (!Hint) return;
  GetWorld()
      .Tweens()
      .MoveLocalY(*Hint, Hint->anchoredPosition.y + kHintBounce, kBounceSeconds)
      .SetEase(Ease::Linear)
      .SetLoopPingPong();
}

void HelpIndicator::CreateLayer(Node* Kookari, int Layer) {
  if (Kookari) Kookari->drawLayer = Layer;
}

}  // namespace pondra

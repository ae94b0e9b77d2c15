#include "board_ui/stack_badges.h"

#include <cmath>
#include <map>
#include <string>
#include <utility>
#include "board_ui/stack_look.h"

#include "match/board_lookup.h"
#include "match/game_board_point.h"
#include "match/get_current_index.h"
#include "match/player.h"
#include "platform/core/node.h"
#include "platform/core/world.h"

namespace pondra {

namespace {
const Vec3 kBadgeCorner{14, 14, 0};  // the square's upper-right corner, in board units
}  // namespace

void StackBadges::Start() {
  for (const char* seat : {"Player1", "Player2", "Player3", "Player4"})
    for (const char* token : {"Token_1", "Token_2", "Token_3", "Token_4"})
      if (Node* t = GetNode().Find(std::string("Board/") + seat + "/" + token)) tokens_.push_back(t->AsRef());
  if (Node* p = GetNode().Find("Board/Badges")) parent_ = p->AsRef();
  hook_ = GetWorld().AddBeforeDraw([this] { BeforeDraw(); });
}

void StackBadges::OnDestroy() {
  if (hook_) GetWorld().RemoveBeforeDraw(hook_);
  hook_ = 0;
}

Node* StackBadges::BadgeAt(std::size_t i) {
  while (badges_.size() <= i) {
    Node* badge = GetWorld().CreateNode("Badge", parent_.Get());
    badge->size = {kBadgeSize, kBadgeSize};
    Image dot;
    dot.picture = "circle";
    dot.color = Color{34, 40, 49, 235};
    badge->image = dot;
    Node* label = GetWorld().CreateNode("Text", badge);
    label->size = {kBadgeSize, kBadgeSize};
    Text t;
    t.fontSize = kBadgeTextSize;
    t.bold = true;
    t.color = Color{255, 255, 255, 255};
    label->text = t;
    badges_.push_back(badge->AsRef());
  }
  return badges_[i].Get();
}

void StackBadges::BeforeDraw() {
  if (!parent_.Get()) return;
  GameBoardPoint* points = BoardComponent<GameBoardPoint>(GetNode());
  if (!points) return;
  struct Square {
    Vec3 point;
    std::vector<Node*> tokens;
  };
  // The standing tokens by the square they stand on (its plain point).
  std::map<std::pair<long, long>, Square> squares;
  for (auto& ref : tokens_) {
    Node* token = ref.Get();
    if (!token || !token->ActiveInHierarchy() || GetWorld().Tweens().IsTweening(*token))
      continue;  // a walker counts where it lands
    const auto* index = token->GetComponent<GetCurrentIndex>();
    auto seat = PlayerFromTag(token->Tag());
    Vec3 at;
    if (!index || index->Index < 1 || index->Index > 40 || !seat ||
        !points->PositionOf(*seat, TokenNumber(token->Name()), index->Index, at)) {
      token->drawOffset = {0, 0};
      token->drawScale = 1;
      continue;
    }
    auto& square = squares[{std::lround(at.x), std::lround(at.y)}];
    square.point = at;
    square.tokens.push_back(token);
  }
  std::size_t shown = 0;
  for (auto& [key, square] : squares) {
    for (Node* token : square.tokens) {
      auto look = StackedLook(square.tokens.size(), token->anchoredPosition.x - square.point.x);
      token->drawOffset = {look ? square.point.x + look->x - token->anchoredPosition.x : 0, 0};
      token->drawScale = look ? look->scale : 1;
    }
    if (square.tokens.size() < 2) continue;
    Node* badge = BadgeAt(shown++);
    if (!badge) continue;
    badge->anchoredPosition = square.point + kBadgeCorner;
    if (!badge->ActiveSelf()) badge->SetActive(true);
    if (Node* label = badge->Find("Text"); label && label->text) label->text->text = std::to_string(square.tokens.size());
  }
  for (std::size_t i = shown; i < badges_.size(); ++i)
    if (Node* b = badges_[i].Get(); b && b->ActiveSelf()) b->SetActive(false);
}

}  // namespace pondra

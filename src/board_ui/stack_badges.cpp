#include "board_ui/stack_badges.h"

#include <algorithm>
#include <array>
#include <cmath>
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
      if (Node* t = GetNode().Find(std::string("Board/") + seat + "/" + token)) {
        Watched w{t->AsRef(), {}, PlayerFromTag(t->Tag()), TokenNumber(t->Name()), {}};
        if (auto* index = t->GetComponent<GetCurrentIndex>())
          w.index = Ref<GetCurrentIndex>(std::static_pointer_cast<GetCurrentIndex>(index->shared_from_this()));
        tokens_.push_back(std::move(w));
      }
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

StackBadges::Seen StackBadges::SeenNow(const Watched& w) {
  Seen seen;
  Node* token = w.token.Get();
  if (!token) return seen;
  seen.state = !token->ActiveInHierarchy() ? 1 : GetWorld().Tweens().IsTweening(*token) ? 2 : 3;
  if (seen.state != 3) return seen;
  const GetCurrentIndex* index = w.index.Get();
  seen.index = index ? index->Index : -1;
  seen.x = token->anchoredPosition.x;
  seen.offsetX = token->drawOffset.x;
  seen.offsetY = token->drawOffset.y;
  seen.scale = token->drawScale;
  return seen;
}

void StackBadges::BeforeDraw() {
  if (!parent_.Get()) return;
  GameBoardPoint* points = BoardComponent<GameBoardPoint>(GetNode(), points_);
  if (!points) return;
  // This runs every frame and most frames change nothing: the stacks are laid out again only
  // when a token came, went, stood up, landed, changed its square or was drawn elsewhere since.
  std::array<Seen, 16> seenNow;
  bool changed = false;
  for (std::size_t i = 0; i < tokens_.size() && i < seenNow.size(); ++i) {
    seenNow[i] = SeenNow(tokens_[i]);
    if (!(seenNow[i] == tokens_[i].seen)) changed = true;
  }
  if (!changed) return;
  // The standing tokens by the square they stand on (its plain point), in the order of the
  // squares' rounded points. This runs every frame: a fixed table, no allocation.
  struct Square {
    long x, y;
    Vec3 point;
    std::array<Node*, 16> tokens;  // the first `count` are set
    std::size_t count;
  };
  std::array<Square, 16> table;
  std::array<Square*, 16> squares{};
  std::size_t squareCount = 0;
  for (auto& w : tokens_) {
    Node* token = w.token.Get();
    if (!token || !token->ActiveInHierarchy() || GetWorld().Tweens().IsTweening(*token))
      continue;  // a walker counts where it lands
    const GetCurrentIndex* index = w.index.Get();
    Vec3 at;
    if (!index || index->Index < 1 || index->Index > 40 || !w.seat || !points->PositionOf(*w.seat, w.number, index->Index, at)) {
      token->drawOffset = {0, 0};
      token->drawScale = 1;
      continue;
    }
    long x = std::lround(at.x), y = std::lround(at.y);
    Square* square = nullptr;
    for (std::size_t i = 0; i < squareCount && !square; ++i)
      if (squares[i]->x == x && squares[i]->y == y) square = squares[i];
    if (!square) {
      if (squareCount == table.size()) continue;
      square = &table[squareCount];
      square->x = x;
      square->y = y;
      square->count = 0;
      squares[squareCount++] = square;
    }
    square->point = at;
    if (square->count < square->tokens.size()) square->tokens[square->count++] = token;
  }
  std::sort(squares.begin(), squares.begin() + static_cast<std::ptrdiff_t>(squareCount),
            [](const Square* a, const Square* b) { return a->x != b->x ? a->x < b->x : a->y < b->y; });
  std::size_t shown = 0;
  for (std::size_t s = 0; s < squareCount; ++s) {
    const Square& square = *squares[s];
    for (std::size_t t = 0; t < square.count; ++t) {
      Node* token = square.tokens[t];
      auto look = StackedLook(square.count, token->anchoredPosition.x - square.point.x);
      token->drawOffset = {look ? square.point.x + look->x - token->anchoredPosition.x : 0, 0};
      token->drawScale = look ? look->scale : 1;
    }
    if (square.count < 2) continue;
    Node* badge = BadgeAt(shown++);
    if (!badge) continue;
    badge->anchoredPosition = square.point + kBadgeCorner;
    if (!badge->ActiveSelf()) badge->SetActive(true);
    if (Node* label = badge->Find("Text"); label && label->text) label->text->text = std::to_string(square.count);
  }
  for (std::size_t i = shown; i < badges_.size(); ++i)
    if (Node* b = badges_[i].Get(); b && b->ActiveSelf()) b->SetActive(false);
  // Kept with the offset and scale just given, so that only a later change lays out again.
  for (std::size_t i = 0; i < tokens_.size() && i < seenNow.size(); ++i) {
    Watched& w = tokens_[i];
    w.seen = seenNow[i];
    if (Node* token = w.token.Get(); token && w.seen.state == 3) {
      w.seen.offsetX = token->drawOffset.x;
      w.seen.offsetY = token->drawOffset.y;
      w.seen.scale = token->drawScale;
    }
  }
}

}  // namespace pondra

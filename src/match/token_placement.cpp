#include "match/token_placement.h"

#include "match/game_board_point.h"
#include "match/get_current_index.h"
#include "match/player.h"
#include "platform/core/node.h"
#include "platform/core/world.h"

namespace pondra {

namespace {
constexpr double kReturnSeconds = 0.4;
}

void ReturnTokenToYard(World& world, const GameBoardPoint& board, Node& token) {
  auto seat = PlayerFromTag(token.Tag());
  int number = TokenNumber(token.Name());
  Vec3 spot;
  if (!seat || number == 0 || !board.PositionOf(*seat, number, 0, spot)) return;
  world.Tweens().MoveAnchored(token, spot, kReturnSeconds);
  SetKookariIndex(&token, 0);
}

void ListTokensOnSameSquare(const SeatTokenLists& lists, Node& token, bool adjust, std::vector<Node*>& out) {
  out.clear();
  if (auto seat = PlayerFromTag(token.Tag()))
    AppendTokensOnSameSquare(lists, token, SeatNumber(*seat), KookariIndex(&token), out);
  if (!out.empty() && adjust) out.push_back(&token);
}

void PlaceTokenOnSquarePoint(World& world, const GameBoardPoint& board, Node& token) {
  auto seat = PlayerFromTag(token.Tag());
  int index = KookariIndex(&token);
  Vec3 at;
  // Only squares on the path: a yard token has no "square" to return to here.
  if (!seat || index < 1 || !board.PositionOf(*seat, TokenNumber(token.Name()), index, at)) return;
  // A step tween that ends in this frame would otherwise put the token back after the layout.
  world.Tweens().CancelAll(token);
  token.anchoredPosition = at;
}

void SetTokenLayer(Node& token, int layer, bool always) {
  if (!token.drawLayer && !always) return;  // no layer to change
  token.drawLayer = layer;
}

void ClearTokenLayer(Node& token) { token.drawLayer.reset(); }

}  // namespace pondra

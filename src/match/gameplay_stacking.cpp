// The layout of the tokens that share a square: redone when a token leaves a square and when it
// arrives on one, so each stays visible and the last to arrive is drawn on top.
#include "match/match_engine.h"
#include "match/stack_layout.h"
#include "match/token_placement.h"
#include "platform/core/node.h"

namespace pondra {

namespace {
// One row of the layout table: token p goes to its square's point plus offset p, on layer p.
void LayOut(World& world, const GameBoardPoint* board, const std::vector<Node*>& list, std::size_t row) {
  const float* offsets = StackOffsets(row);
  if (!offsets || list.size() != row) return;
  for (std::size_t p = 0; p < list.size(); ++p) {
    Node* token = list[p];
    if (board) PlaceTokenOnSquarePoint(world, *board, *token);
    token->anchoredPosition.x += offsets[p];
    SetTokenLayer(*token, static_cast<int>(p), true);
  }
}
}  // namespace

std::vector<Node*>& MatchEngine::TokensOnSameSquare(Node& Token, bool Adjust) {
  SeatTokenLists lists{&Player1Token, &Player2Token, &Player3Token, &Player4Token};
  ListTokensOnSameSquare(lists, Token, Adjust, same_square_);
  return same_square_;
}

void MatchEngine::AdjustKookari(Node* Token, int /*Index*/) {
  if (!Token) return;
  // The engine's own list: the layout below makes no further query, so it stays intact.
  const std::vector<Node*>& list = TokensOnSameSquare(*Token, true);
  switch (list.size()) {
    case 2: AdjustTwoCount(list); break;
    case 3: AdjustThreeCount(list); break;
    case 4: AdjustFourCount(list); break;
    case 5: AdjustFiveCount(list); break;
    default: break;
  }
}

void MatchEngine::ReAdjustKookari(Node* Token, int /*Index*/) {
  if (!Token) return;
  const std::vector<Node*>& list = TokensOnSameSquare(*Token, false);
  ClearTokenLayer(*Token);
  switch (list.size()) {
    case 1:
      if (GameBoardPoint* board = Board()) PlaceTokenOnSquarePoint(GetWorld(), *board, *list.front());
      break;
    case 2: AdjustTwoCount(list); break;
    case 3: AdjustThreeCount(list); break;
    case 4: AdjustFourCount(list); break;
    default: break;
  }
}

void MatchEngine::AdjustTwoCount(const std::vector<Node*>& AdjustableKookariList) {
  LayOut(GetWorld(), Board(), AdjustableKookariList, 2);
}
void MatchEngine::AdjustThreeCount(const std::vector<Node*>& AdjustableKookariList) {
  LayOut(GetWorld(), Board(), AdjustableKookariList, 3);
}
void MatchEngine::AdjustFourCount(const std::vector<Node*>& AdjustableKookariList) {
  LayOut(GetWorld(), Board(), AdjustableKookariList, 4);
}
void MatchEngine::AdjustFiveCount(const std::vector<Node*>& AdjustableKookariList) {
  LayOut(GetWorld(), Board(), AdjustableKookariList, 5);
}

}  // namespace pondra

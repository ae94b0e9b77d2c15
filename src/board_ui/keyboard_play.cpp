#include "board_ui/keyboard_play.h"

#include <algorithm>

#include "match/get_current_index.h"
#include "match/match_engine.h"
#include "platform/core/draw_list.h"
#include "platform/core/input_state.h"
#include "platform/core/node.h"
#include "platform/core/world.h"

namespace pondra {

namespace {
bool Below(const Node& node, const Node& root) {
  for (const Node* n = &node; n; n = n->Parent())
    if (n == &root) return true;
  return false;
}
}  // namespace

void KeyboardPlay::Update() {
  auto* game = GetNode().GetComponent<MatchEngine>();
  if (!game) return;
  if (!ChoicePending(*game)) ClearSelection();
  for (const std::string& key : GetWorld().Input().KeysThisFrame()) {
    if (key == "space") {
      Roll(*game);
    } else if (key == "enter") {
      if (Node* chosen = selected_.Get(); chosen && ChoicePending(*game))
        Choose(*game, chosen);
      else
        Roll(*game);
    } else if (key.size() == 1 && key[0] >= '1' && key[0] <= '4') {
      auto& tokens = game->TokensOf(game->PlayerTurn);
      auto number = static_cast<std::size_t>(key[0] - '1');
      if (number < tokens.size()) Choose(*game, tokens[number]);
    } else if (key == "left" || key == "up") {
      MoveSelection(*game, -1);
    } else if (key == "right" || key == "down") {
      MoveSelection(*game, +1);
    }
  }
}

bool KeyboardPlay::Reachable(const Node& node) const {
  // A pointer-down at the node's centre must land on the board, not on a window lying over it.
  Node* hit = HitTest(GetWorld(), ComputeCanvasTransform(node).position);
  return hit && Below(*hit, GetNode());
}

void KeyboardPlay::Roll(MatchEngine& game) {
  auto k = static_cast<std::size_t>(SeatNumber(game.PlayerTurn));
  Node* die = k < game.Dices.size() ? game.Dices[k].Get() : nullptr;
  if (!die || !die->button || !die->button->interactable || !die->ActiveInHierarchy()) return;
  // A window over the die would take the tap: a key must not press whatever lies there.
  if (!Reachable(*die)) return;
  // Exactly a tap on the die: the next frame's input hit-tests it like any other pointer-down.
  GetWorld().Input().Queue(PointerDown{ComputeCanvasTransform(*die).position});
}

void KeyboardPlay::Choose(MatchEngine& game, Node* token) {
  ClearSelection();
  if (!token || !token->ActiveInHierarchy() || !token->tapArea || !token->tapArea->enabled) return;
  if (!GetWorld().Input().UiEnabled() || !Reachable(*token)) return;
  // The token itself takes the tap even when another token of its square lies over it.
  if (auto* index = FindKookariIndex(token)) index->OnPointerDown();
  (void)game;
}

bool KeyboardPlay::ChoicePending(const MatchEngine& game) const {
  return game.Dice1 != 0 && game.MovableKookari.size() > 1 && !game.IsDice1IsMovable && !game.IsDice1IsMoved &&
         !game.IsPlayerAsBoat(game.PlayerTurn);
}

void KeyboardPlay::MoveSelection(MatchEngine& game, int step) {
  if (!ChoicePending(game)) return;
  const auto& movable = game.MovableKookari;
  auto at = std::find(movable.begin(), movable.end(), selected_.Get());
  std::ptrdiff_t n = static_cast<std::ptrdiff_t>(movable.size());
  std::ptrdiff_t i = at == movable.end() ? (step > 0 ? 0 : n - 1) : ((at - movable.begin()) + step + n) % n;
  Node* token = movable[static_cast<std::size_t>(i)];
  ClearSelection();
  selected_ = token->AsRef();
  // An orange ring around the selected token, drawn with it.
  Node* ring = GetWorld().CreateNode("KeySelection", token);
  ring->size = {token->size.x + 22, token->size.y + 22};
  ring->image.emplace();
  ring->image->picture = "ring";
  Color::Parse("#FF7A00FF", ring->image->color);
  marker_ = ring->AsRef();
}

void KeyboardPlay::ClearSelection() {
  if (Node* ring = marker_.Get()) GetWorld().Destroy(ring);
  marker_ = {};
  selected_ = {};
}

}  // namespace pondra

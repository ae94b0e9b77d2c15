/*
 * Moves and resizes the board window's parts whenever the canvas width changes. Start records the
 * template's position, size and scale of each part it may touch, and Update then compares widths
 * every frame. On a change it first puts the recorded values back and, if the canvas is wider than
 * tall, lays the sideways arrangement over them.
 */
#include "board_ui/board_layout.h"

#include <algorithm>
#include <string>

#include "platform/core/node.h"
#include "platform/core/world.h"

namespace pondra {

namespace {
constexpr float kCanvasHeight = 1280;
constexpr float kBoardUnits = 470;     // the board picture's own size
constexpr float kSidePanel = 420;      // the least width of a column of seat panels
// 290 * 2.05 is 594.5, inside the 640 units from the middle of the canvas to its edge.
constexpr float kTallestBoard = 2.05f;  // keeps the turn arrow (290 board units out) on screen
const char* const kSeats[] = {"Player1", "Player2", "Player3", "Player4"};
const char* const kSeatParts[] = {"Content/PlayerNamePanel/", "Content/ProfilePanel/", "Content/Dices/", "Content/WinCount/",
                                  "Content/TurnGlow/", "Content/TimerRing/"};
}  // namespace

void BoardLayout::Start() {
  for (const char* path : {"Background", "Board", "Content/BackButton", "Content/Setting", "Content/Coin Status", "Content/Undo",
                           "Content/YourTurn"})
    Keep(path);
  for (const char* part : kSeatParts)
    for (const char* seat : kSeats) Keep(std::string(part) + seat);
  // Must follow every Keep, since it may already overwrite the template's values.
  Update();
}

void BoardLayout::Keep(const std::string& path) {
  // A path the window lacks is skipped, so a template may leave parts out.
  if (Node* n = GetNode().Find(path)) kept_.push_back({n->AsRef(), n->anchoredPosition, n->size, n->localScale});
}

void BoardLayout::Update() {
  // With this floor the width is never 0, so the first call always lays out.
  float width = std::max(GetWorld().Platform().CanvasSize().x, 720.0f);
  if (width == laidOutFor_) return;
  laidOutFor_ = width;
  // The sideways layout sets only some fields, and a narrow canvas sets none, so both rely on
  // starting from the template.
  RestoreTemplate();
  if (width > kCanvasHeight) LayOutSideways(width);
}

void BoardLayout::RestoreTemplate() {
  for (auto& k : kept_)
    if (Node* n = k.node.Get()) {
      n->anchoredPosition = k.position;
      n->size = k.size;
      n->localScale = k.scale;
    }
}

void BoardLayout::Place(const std::string& path, Vec2 at, Vec2 size) {
  Node* n = GetNode().Find(path);
  if (!n) return;
  n->anchoredPosition = {at.x, at.y, 0};
  // The default size of 0 keeps the size the template gave.
  if (size.x > 0) n->size = size;
}

void BoardLayout::LayOutSideways(float width) {
  float half = width / 2;
  // Width 1600 gives (1600 - 840) / 470, about 1.62: the board is 760 wide and leaves 420 on each
  // side.
  float scale = std::min(kTallestBoard, (width - 2 * kSidePanel) / kBoardUnits);
  if (Node* board = GetNode().Find("Board")) {
    board->localScale = {scale, scale, 1};
    board->anchoredPosition = {0, 0, 0};
  }
  if (Node* back = GetNode().Find("Background")) back->size = {width, kCanvasHeight};
  float boardHalf = kBoardUnits * scale / 2;
  // At width 1600 this is (800 + 380) / 2 = 590.
  float column = (half + boardHalf) / 2;  // the middle of the space beside the board
  Place("Content/BackButton", {-half + 60, 575});
  Place("Content/Setting", {half - 60, 575});
  Place("Content/Coin Status", {half - 250, 575});
  Place("Content/Undo", {column, -560});
  Place("Content/YourTurn", {-column, -560});
  // Seat k's block: left column for seats 1 and 4, right for 2 and 3; lower for 1 and 2.
  for (int k = 0; k < 4; ++k) {
    float side = (k == 0 || k == 3) ? -1.0f : 1.0f;
    // At width 1600 seat 3 (k = 2) is centred on (590, 300), with its picture at (465, 360) and
    // its die at (590, 215).
    float cx = side * column;
    float cy = (k < 2) ? -250.0f : 300.0f;
    std::string seat = kSeats[k];
    Place("Content/ProfilePanel/" + seat, {cx - 125, cy + 60}, {110, 110});
    Place("Content/TurnGlow/" + seat, {cx - 125, cy + 60}, {150, 150});
    Place("Content/TimerRing/" + seat, {cx - 125, cy + 60}, {150, 150});
    Place("Content/PlayerNamePanel/" + seat, {cx + 65, cy + 60});
    Place("Content/WinCount/" + seat, {cx - 180, cy + 115});
    Place("Content/Dices/" + seat, {cx, cy - 85}, {120, 120});
  }
}

}  // namespace pondra

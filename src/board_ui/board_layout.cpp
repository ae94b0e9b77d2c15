#include "board_ui/board_layout.h"

#include <algorithm>
#include <string>

#include "board_ui/help_indicator.h"
#include "board_ui/turn_look.h"
#include "match/match_engine.h"
#include "match/player.h"
#include "platform/core/node.h"
#include "platform/core/world.h"

namespace pondra {

namespace {
constexpr float kDesignedWidth = 720;
constexpr float kDesignedHeight = 1280;
constexpr float kBoardUnits = 470;   // the board picture's own size
constexpr float kSideColumn = 420;   // sideways: the width of a column of seat blocks at full size;
constexpr float kLeastColumn = 260;  // narrower (a 4:3 screen) the blocks shrink, down to this
constexpr float kTopRoom = 95;       // sideways: above the board, for the top bar and a banner
constexpr float kBottomRoom = 15;
constexpr float kSideDie = 120;       // sideways: a die's size (the seat to play's is drawn larger)
constexpr float kDieFromBoard = 220;  // sideways: the die's centre from the board's edge, with
                                      // room for the turn arrow between them
constexpr float kTallDie = 100;       // a tall portrait screen: a die's size in its own row
constexpr float kTopBar = 145;        // the top bar's middle below the top of the screen
constexpr float kPromptAbove = 132;   // the turn prompt's middle above the bottom
constexpr float kBoosterAbove = 68;   // the booster's
const char* const kSeats[] = {"Player1", "Player2", "Player3", "Player4"};
const char* const kSeatParts[] = {"Content/PlayerNamePanel/", "Content/ProfilePanel/", "Content/Dices/",
                                  "Content/WinCount/",        "Content/TurnGlow/",     "Content/TimerRing/"};
bool LeftSeat(int k) { return k == 0 || k == 3; }
bool LowerSeat(int k) { return k < 2; }
}  // namespace

void BoardLayout::Start() {
  engine_ = GetNode().GetComponent<MatchEngine>();
  for (const char* path : {"Background", "Board", "Content/BackButton", "Content/Setting", "Content/Coin Status", "Content/Undo",
                           "Content/YourTurn", "Content/YourTurn/Text"})
    Keep(path);
  for (const char* part : kSeatParts)
    for (const char* seat : kSeats) Keep(std::string(part) + seat);
  for (const char* seat : kSeats) Keep(std::string("Content/PlayerNamePanel/") + seat + "/Text");
  Update();
}

void BoardLayout::Keep(const std::string& path) {
  // A path the window lacks is skipped, so a template may leave parts out.
  if (Node* n = GetNode().Find(path)) kept_.push_back({n->AsRef(), n->anchoredPosition, n->size, n->localScale});
}

void BoardLayout::Update() {
  Vec2 canvas = GetWorld().Platform().CanvasSize();
  float width = std::max(canvas.x, kDesignedWidth), height = std::max(canvas.y, kDesignedHeight);
  if (width != laidOutFor_.x || height != laidOutFor_.y) {
    laidOutFor_ = {width, height};
    RestoreTemplate();
    sideways_ = width > height;
    if (sideways_)
      LayOutSideways(width, height);
    else if (height > kDesignedHeight)
      LayOutTall(height);
    // The turn arrow follows the dice it points at.
    if (Node* arrow = GetNode().Find("Board/TurnArrow"))
      if (auto* help = arrow->GetComponent<HelpIndicator>()) help->PlaceAgain();
  }
  if (sideways_) PromptAtTurn();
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

void BoardLayout::Raise(const std::string& path, float by) {
  if (Node* n = GetNode().Find(path)) n->anchoredPosition.y += by;
}

void BoardLayout::LayOutTall(float height) {
  float top = height / 2;
  if (Node* back = GetNode().Find("Background")) back->size = {kDesignedWidth, height};
  Place("Content/BackButton", {-310, top - kTopBar});
  Place("Content/Setting", {310, top - kTopBar});
  Place("Content/Coin Status", {0, top - kTopBar});
  Place("Content/YourTurn", {0, kPromptAbove - top});
  Place("Content/Undo", {0, kBoosterAbove - top});
  Node* board = GetNode().Find("Board");
  float boardHalf = board ? kBoardUnits * board->localScale.y / 2 : kBoardUnits / 2;
  // Tall enough (about 19.5:9 and taller), each seat's die has a row of its own between the
  // board and the seat's avatar and name plate, by its corner; a little less tall, the seats'
  // rows only move away from the board.
  float dieRow = kTallDie * TurnLook::kLargestTurnDie + 20;
  float block = 2 * (boardHalf + dieRow + 110);
  float above = top - kTopBar - 36, below = kPromptAbove + 20 - top;
  float mid = (above + below) / 2;
  bool ownRows = above - below >= block + 40;
  if (!ownRows || !board) {
    float extra = height - kDesignedHeight;
    for (int k = 0; k < 4; ++k)
      for (const char* part : kSeatParts) Raise(std::string(part) + kSeats[k], (LowerSeat(k) ? -0.25f : 0.25f) * extra);
    return;
  }
  board->anchoredPosition = {0, mid, 0};
  for (int k = 0; k < 4; ++k) {
    float out = LowerSeat(k) ? -1.0f : 1.0f, side = LeftSeat(k) ? -1.0f : 1.0f;
    std::string seat = kSeats[k];
    float dieY = mid + out * (boardHalf + dieRow / 2);
    float rowY = mid + out * (boardHalf + dieRow + 60);
    // The die under (or over) its yard; the avatar row keeps the template's places across.
    Place("Content/Dices/" + seat, {side * kBoardUnits * 0.25f * board->localScale.x, dieY}, {kTallDie, kTallDie});
    for (const char* part : {"Content/ProfilePanel/", "Content/TurnGlow/", "Content/TimerRing/"})
      if (Node* n = GetNode().Find(part + seat)) n->anchoredPosition.y = rowY;
    // Without the die beside it the name plate takes the room for longer names.
    Place("Content/PlayerNamePanel/" + seat, {side * 176, rowY}, {180, 60});
    Place("Content/PlayerNamePanel/" + seat + "/Text", {0, 0}, {170, 54});
    if (Node* star = GetNode().Find("Content/WinCount/" + seat)) star->anchoredPosition.y = rowY + 30;
  }
}

void BoardLayout::LayOutSideways(float width, float height) {
  float half = width / 2;
  float boardSize = std::min(height - kTopRoom - kBottomRoom, width - 2 * kLeastColumn);
  float scale = boardSize / kBoardUnits;
  float boardY = (kBottomRoom - kTopRoom) / 2;
  if (Node* board = GetNode().Find("Board")) {
    board->localScale = {scale, scale, 1};
    board->anchoredPosition = {0, boardY, 0};
  }
  if (Node* back = GetNode().Find("Background")) back->size = {width, height};
  float boardHalf = boardSize / 2;
  float column = (half + boardHalf) / 2;                       // the middle of the space beside the board
  float s = std::min(1.0f, (half - boardHalf) / kSideColumn);  // the seat blocks' size
  float dieSize = kSideDie * s;
  float top = height / 2 - 65;
  Place("Content/BackButton", {-half + 60, top});
  Place("Content/Setting", {half - 60, top});
  // Beside the back and settings buttons, or under them in a narrow column.
  if (half - boardHalf >= 400) {
    Place("Content/Undo", {-half + 226, top});
    Place("Content/Coin Status", {half - 250, top});
  } else {
    Place("Content/Undo", {-half + 20 + 100 * s, top - 95});
    if (Node* undo = GetNode().Find("Content/Undo")) undo->localScale = {s, s, 1};
    Place("Content/Coin Status", {half - 130, top - 80});
  }
  float promptWidth = std::min(400.0f, half - boardHalf - 40);
  Place("Content/YourTurn", {0, 0}, {promptWidth, 48});
  Place("Content/YourTurn/Text", {0, 0}, {promptWidth - 16, 44});
  // Seat k's block beside its corner: left for seats 1 and 4, right for 2 and 3; lower for 1
  // and 2. The avatar at the screen's edge with the name plate beside it, the die below them
  // next to the board, the prompt under the die.
  for (int k = 0; k < 4; ++k) {
    float side = LeftSeat(k) ? -1.0f : 1.0f;
    float cy = boardY + (LowerSeat(k) ? -0.25f : 0.25f) * boardSize;  // the middle of the seat's yard
    std::string seat = kSeats[k];
    Vec2 avatar{side * (half - 80 * s), cy + 75 * s};
    Place("Content/ProfilePanel/" + seat, avatar, {110 * s, 110 * s});
    Place("Content/TurnGlow/" + seat, avatar, {150 * s, 150 * s});
    Place("Content/TimerRing/" + seat, avatar, {150 * s, 150 * s});
    Place("Content/WinCount/" + seat, {avatar.x - side * 45 * s, avatar.y + 45 * s}, {40 * s, 40 * s});
    Place("Content/PlayerNamePanel/" + seat, {side * (half - 245 * s), avatar.y}, {190 * s, 70 * s});
    Place("Content/PlayerNamePanel/" + seat + "/Text", {0, 0}, {180 * s, 60 * s});
    float dieFromBoard =
        std::max(kDieFromBoard * s, dieSize * TurnLook::kLargestTurnDie / 2 + HelpIndicator::RoomBesideDie(dieSize) + 8);
    Vec2 die{side * (boardHalf + dieFromBoard), cy - 95 * s};
    Place("Content/Dices/" + seat, die, {dieSize, dieSize});
    promptAt_[static_cast<std::size_t>(k)] = {side * column, die.y - dieSize * TurnLook::kLargestTurnDie / 2 - 34};
  }
}

void BoardLayout::PromptAtTurn() {
  Node* prompt = GetNode().Find("Content/YourTurn");
  if (!prompt || !engine_) return;
  int seat = SeatNumber(engine_->PlayerTurn);
  if (seat < 0 || seat >= 4) return;
  Vec2 at = promptAt_[static_cast<std::size_t>(seat)];
  prompt->anchoredPosition = {at.x, at.y, 0};
}

}  // namespace pondra

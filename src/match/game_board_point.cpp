#include "match/game_board_point.h"

namespace pondra {

namespace {
constexpr float kCorner = 195;
// The yard block of each seat: the centre of its quadrant, by seat.
constexpr float kYardX[kSeatCount] = {-117, 117, 117, -117};
constexpr float kYardY[kSeatCount] = {-117, -117, 117, 117};
// Offsets of the four spots ("Token_1" to "Token_4") from the block's centre, by seat: 50 units
// apart, token 1 nearest the board's outer edge on the x axis.
constexpr float kSpotDx[kSeatCount][kTokensPerSeat] = {
    {-25, 25, -25, 25}, {25, -25, 25, -25}, {25, -25, 25, -25}, {-25, 25, -25, 25}};
constexpr float kSpotDy[kSeatCount][kTokensPerSeat] = {
    {-25, -25, 25, 25}, {-25, -25, 25, 25}, {-25, -25, 25, 25}, {25, 25, -25, -25}};
}  // namespace

Vec3 GameBoardPoint::RingSquare(int r) {
  // Wrapping first lets callers count past the end: 45 becomes 5, the middle of the bottom side at
  // (0, -195).
  r = RingWrap(r);
  // A side is 10 steps of 39, which is 390 or twice kCorner, so square 10 lands exactly on the
  // corner (195, -195) where the next side begins.
  if (r <= 10) return {-kCorner + kStep * static_cast<float>(r), -kCorner, 0};
  if (r <= 20) return {kCorner, -kCorner + kStep * static_cast<float>(r - 10), 0};
  if (r <= 30) return {kCorner - kStep * static_cast<float>(r - 20), kCorner, 0};
  return {-kCorner, kCorner - kStep * static_cast<float>(r - 30), 0};
}

void GameBoardPoint::Awake() {
  RegisterAsInstance();
  if (filled_) return;
  filled_ = true;
  SetPlayer1Points();
  SetPlayer2Points();
  SetPlayer3Points();
  SetPlayer4Points();
  SetPlayer1DefaultPosition();
  SetPlayer2DefaultPosition();
  SetPlayer3DefaultPosition();
  SetPlayer4DefaultPosition();
}

// A board made while the previous one was still being destroyed registers once it is gone.
void GameBoardPoint::Start() { RegisterAsInstance(); }

void GameBoardPoint::FillPath(int seat, std::vector<Vec3>& path) {
  path.clear();
  path.reserve(kPathLength);
  // Adds 36 ring squares. Seat 0 runs from square 0 to 35, ending at (-195, 0); seat 1 from 10 to
  // 45, which wraps to 5.
  for (int j = 0; j < kTurnInIndex; ++j) path.push_back(RingSquare(kSeatSpacing * seat + j));
  // From the turn-in square straight to the centre, one square per entry.
  Vec3 turnIn = path.back();
  // The turn-in square is the middle of a side, so one coordinate is exactly 0 and the step
  // follows the other axis. From (-195, 0) the step is (39, 0), and five of them pass -156 and end
  // at (0, 0).
  Vec3 inward{turnIn.x == 0 ? 0 : (turnIn.x > 0 ? -kStep : kStep), turnIn.y == 0 ? 0 : (turnIn.y > 0 ? -kStep : kStep), 0};
  for (int j = kTurnInIndex; j < kPathLength; ++j) path.push_back(turnIn + inward * static_cast<float>(j - kTurnInIndex + 1));
}

void GameBoardPoint::FillYard(int seat, std::vector<Vec3>& yard) {
  yard.clear();
  for (int t = 0; t < kTokensPerSeat; ++t) yard.push_back({kYardX[seat] + kSpotDx[seat][t], kYardY[seat] + kSpotDy[seat][t], 0});
}

void GameBoardPoint::SetPlayer1Points() { FillPath(0, Player1Points); }
void GameBoardPoint::SetPlayer2Points() { FillPath(1, Player2Points); }
void GameBoardPoint::SetPlayer3Points() { FillPath(2, Player3Points); }
void GameBoardPoint::SetPlayer4Points() { FillPath(3, Player4Points); }
void GameBoardPoint::SetPlayer1DefaultPosition() { FillYard(0, Player1DefaultPosition); }
void GameBoardPoint::SetPlayer2DefaultPosition() { FillYard(1, Player2DefaultPosition); }
void GameBoardPoint::SetPlayer3DefaultPosition() { FillYard(2, Player3DefaultPosition); }
void GameBoardPoint::SetPlayer4DefaultPosition() { FillYard(3, Player4DefaultPosition); }

// The pointer refers to the board's own list, so it must not be kept longer than the board.
const std::vector<Vec3>* GameBoardPoint::PointsOf(Player seat) const {
  switch (seat) {
    case Player::Player1: return &Player1Points;
    case Player::Player2: return &Player2Points;
    case Player::Player3: return &Player3Points;
    case Player::Player4: return &Player4Points;
  }
  return nullptr;
}

const std::vector<Vec3>* GameBoardPoint::DefaultPositionsOf(Player seat) const {
  switch (seat) {
    case Player::Player1: return &Player1DefaultPosition;
    case Player::Player2: return &Player2DefaultPosition;
    case Player::Player3: return &Player3DefaultPosition;
    case Player::Player4: return &Player4DefaultPosition;
  }
  return nullptr;
}

bool GameBoardPoint::PositionOf(Player seat, int tokenNumber, int index, Vec3& out) const {
  if (index == 0) {
    auto* yard = DefaultPositionsOf(seat);
    if (!yard || tokenNumber < 1 || tokenNumber > static_cast<int>(yard->size())) return false;
    out = (*yard)[static_cast<std::size_t>(tokenNumber - 1)];
    return true;
  }
  // A seat's tokens share one path, so the token number is not checked here. Index 41 reads entry
  // 40, the centre; on failure `out` is left untouched.
  auto* path = PointsOf(seat);
  if (!path || index < 1 || index > static_cast<int>(path->size())) return false;
  out = (*path)[static_cast<std::size_t>(index - 1)];
  return true;
}

}  // namespace pondra

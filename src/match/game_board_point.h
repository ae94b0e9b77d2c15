#pragma once

#include <vector>

#include "match/player.h"
#include "platform/core/component.h"
#include "platform/core/math_types.h"
#include "platform/core/world.h"

namespace pondra {

// The board geometry of one board window, in board units (offsets from the board's centre,
// 39 units a square, ring corners at ±195). Each seat has a path of 41 positions (its start
// corner, round the ring to the middle of its last side, up its home column to the centre) and
// four yard spots, one per token.
class GameBoardPoint : public Component, public ClassInstance<GameBoardPoint> {
 public:
  static constexpr float kStep = 39;
  static constexpr int kPathLength = 41;

  // ---- a token's path index: 0 the yard, 1 to 36 the ring (1 its start square, 36 its turn-in
  // square), 37 to 40 its home column, 41 the centre, where it has finished.
  static constexpr int kYardIndex = 0;
  static constexpr int kTurnInIndex = 36;
  static constexpr int kCentreIndex = kPathLength;
  static constexpr int kRingSquares = 40;  // where the ring ends it begins again
  static constexpr int kSeatSpacing = 10;  // ring squares from one seat's start square to the next's
  static bool IsInYard(int index) { return index == kYardIndex; }
  static bool IsOnRing(int index) { return index >= 1 && index <= kTurnInIndex; }
  static bool IsAtCentre(int index) { return index == kCentreIndex; }
  // On the ring or in the home column: a square where tokens stand and stack (not the centre).
  static bool IsOnTrack(int index) { return index >= 1 && index < kCentreIndex; }
  // On the path, the centre included.
  static bool IsOnPath(int index) { return index >= 1 && index <= kCentreIndex; }
  // A walk of `steps` squares from `index` would pass the centre.
  static bool Overshoots(int index, int steps) { return index + steps > kCentreIndex; }
  // The ring position 0 to 39 of any count of squares from the bottom-left corner.
  static int RingWrap(int r) { return ((r % kRingSquares) + kRingSquares) % kRingSquares; }

  // The lists are filled as soon as the board exists, so a mode set-up made right after the
  // window is created already sees them.
  void Awake() override;
  void Start() override;

  void SetPlayer1Points();
  void SetPlayer2Points();
  void SetPlayer3Points();
  void SetPlayer4Points();
  void SetPlayer1DefaultPosition();
  void SetPlayer2DefaultPosition();
  void SetPlayer3DefaultPosition();
  void SetPlayer4DefaultPosition();

  // A seat's lists, chosen by seat; nullptr for a value outside the four seats.
  const std::vector<Vec3>* PointsOf(Player seat) const;
  const std::vector<Vec3>* DefaultPositionsOf(Player seat) const;
  // Where a token of `seat` with path index `index` stands: its yard spot (by token number 1 to
  // 4) for index 0, path entry index - 1 for 1 to 41. False when seat, number or index is out of range.
  bool PositionOf(Player seat, int tokenNumber, int index, Vec3& out) const;

  // Ring square r = 0 to 39, anticlockwise from the bottom-left corner.
  static Vec3 RingSquare(int r);
  // True for path indices 1 to 36 whose square is a corner or the middle of a side.
  static bool IsSafeIndex(int index) { return IsOnRing(index) && (index - 1) % 5 == 0; }

  std::vector<Vec3> Player1Points, Player2Points, Player3Points, Player4Points;
  std::vector<Vec3> Player1DefaultPosition, Player2DefaultPosition, Player3DefaultPosition, Player4DefaultPosition;

 private:
  void FillPath(int seat, std::vector<Vec3>& path);
  void FillYard(int seat, std::vector<Vec3>& yard);
  bool filled_ = false;
};

}  // namespace pondra

#include "online/board_snapshot.h"

#include "match/get_current_index.h"
#include "online/online_game_play.h"
#include "online/seating.h"

namespace pondra {

MoveBytes BoardSnapshot::Serialize() const {
  MoveBytes out;
  out.reserve(kBytes);
  for (auto& member : tokens)
    for (std::uint8_t index : member) out.push_back(index);
  out.push_back(previousTurnIndex);
  out.push_back(nextTurnIndex);
  return out;
}

std::optional<BoardSnapshot> BoardSnapshot::Desserialize(const MoveBytes& data) {
  // Guards every data[at++] below; bytes beyond kBytes are ignored.
  if (data.size() < kBytes) return std::nullopt;
  BoardSnapshot s;
  std::size_t at = 0;
  for (auto& member : s.tokens)
    for (std::uint8_t& index : member) {
      index = data[at++];
      if (index > 41) return std::nullopt;
    }
  s.previousTurnIndex = data[at++];
  s.nextTurnIndex = data[at++];
  if (s.previousTurnIndex > 4 || s.nextTurnIndex < 1 || s.nextTurnIndex > 4) return std::nullopt;
  return s;
}

BoardSnapshot BoardSnapshot::Of(OnlineGamePlay& game, int localNumber) {
  BoardSnapshot s;
  for (int number = 1; number <= 4; ++number) {
    const auto seat = SeatOfNumber(number, localNumber);
    auto& list = game.TokensOf(seat);
    for (std::size_t t = 0; t < list.size() && t < 4; ++t)
      s.tokens[static_cast<std::size_t>(number - 1)][t] = static_cast<std::uint8_t>(KookariIndex(list[t]));
  }
  s.previousTurnIndex = static_cast<std::uint8_t>(game.PreviousTurnIndex);
  s.nextTurnIndex = static_cast<std::uint8_t>(game.NextTurnIndex);
  return s;
}

}  // namespace pondra

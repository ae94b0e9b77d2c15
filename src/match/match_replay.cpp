#include "match/match_replay.h"

#include "match/get_current_index.h"
#include "match/match_engine.h"
#include "platform/core/log.h"
#include "platform/core/node.h"
#include "platform/core/world.h"

namespace pondra {

MatchLog::Board BoardIndices(MatchEngine& game) {
  MatchLog::Board board{};
  for (int k = 0; k < kSeatCount; ++k) {
    auto& tokens = game.TokensOf(static_cast<Player>(k));
    for (std::size_t t = 0; t < tokens.size() && t < 4; ++t) board[static_cast<std::size_t>(k)][t] = KookariIndex(tokens[t]);
  }
  return board;
}

void MatchReplay::Stop(std::string problem) {
  done_ = true;
  problem_ = std::move(problem);
  if (!problem_.empty()) LogWarning("replay: " + problem_);
}

void MatchReplay::Update() {
  auto* game = GetNode().GetComponent<MatchEngine>();
  if (done_ || !game) return;
  const std::size_t played = game->Log.rolls.size();
  const bool idle = game->Dice1 == 0 && !game->IsDice1IsMovable && !game->IsDice1IsMoved;
  if (played > next_ + 1) return Stop("the board rolled more often than the log");
  if (played == next_ + 1) {
    // The log's roll `next_` is being played.
    const LoggedRoll& want = log_.rolls[next_];
    if (!idle) {
      bool choicePending =
          game->Dice1 != 0 && game->MovableKookari.size() > 1 && !game->IsDice1IsMovable && !game->IsDice1IsMoved;
      const bool thenTimedOut = next_ + 1 < log_.rolls.size() && log_.rolls[next_ + 1].TimedOut() &&
                                log_.rolls[next_ + 1].seat == SeatNumber(game->PlayerTurn);
      if (choicePending && want.token == 0 && thenTimedOut) {
        // The roll was left unchosen until the turn ran out.
        ++next_;
        game->TimeOutTurn();
        ++next_;
        waited_ = 0;
        return;
      }
      if (choicePending && !game->IsPlayerAsBoat(game->PlayerTurn)) {
        auto& tokens = game->TokensOf(game->PlayerTurn);
        if (want.token < 1 || want.token > static_cast<int>(tokens.size()))
          return Stop("roll " + std::to_string(next_ + 1) + " leaves a choice but the log moved no token");
        Node* token = tokens[static_cast<std::size_t>(want.token - 1)];
        game->IsKookariMovable(token->Name(), KookariIndex(token), false);
        if (!game->IsDice1IsMovable) return Stop("roll " + std::to_string(next_ + 1) + ": the logged token cannot move");
      }
      return;
    }
    if (game->Log.rolls[next_] != want) return Stop("roll " + std::to_string(next_ + 1) + " was played otherwise than logged");
    ++next_;
    waited_ = 0;
  }
  if (!idle) return;
  if (next_ == log_.rolls.size() || game->IsGameOver) {
    if (next_ < log_.rolls.size()) return Stop("the match was decided before the log's last roll");
    return Stop("");
  }
  const LoggedRoll& roll = log_.rolls[next_];
  if (next_ == 0 && log_.online && SeatNumber(game->PlayerTurn) != roll.seat) {
    // Online, the room's first turn is the recording phone's seat of the first member: any seat.
    game->PlayerTurn = static_cast<Player>(roll.seat);
    game->SwitchOffAllCollider();
    game->SwitchOnTurnCollider(game->PlayerTurn);
  }
  if (roll.TimedOut()) {
    // The seat's turn ran out before it rolled (or before its extra roll). When the seat is no
    // longer to move, the move that walked at the time-up passed the turn by itself.
    if (SeatNumber(game->PlayerTurn) == roll.seat) {
      game->TimeOutTurn();
    } else {
      game->Log.rolls.push_back(roll);
    }
    ++next_;
    waited_ = 0;
    return;
  }
  if (SeatNumber(game->PlayerTurn) != roll.seat)
    return Stop("roll " + std::to_string(next_ + 1) + " is logged for " + PlayerTag(static_cast<Player>(roll.seat)) + " but " +
                PlayerTag(game->PlayerTurn) + " is to move");
  if (queued_ != next_) {
    GetWorld().Random().QueueInt(roll.die);
    queued_ = next_;
  }
  if (game->IsPlayerAsBoat(game->PlayerTurn)) return;  // the computer rolls it in its own time
  waited_ += GetWorld().DeltaTime();
  if (waited_ < kPersonPause) return;
  switch (game->PlayerTurn) {
    case Player::Player1: game->RollDicePlayer1(); break;
    case Player::Player2: game->RollDicePlayer2(); break;
    case Player::Player3: game->RollDicePlayer3(); break;
    case Player::Player4: game->RollDicePlayer4(); break;
  }
}

}  // namespace pondra

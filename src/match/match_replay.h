#pragma once

#include <cstddef>
#include <string>

#include "match/match_log.h"
#include "platform/core/component.h"

namespace pondra {

class MatchEngine;

// The path index of every token of the board (seat, token), as a log's "final" holds it.
MatchLog::Board BoardIndices(MatchEngine& game);

// Plays a logged match again on a board set up in the log's mode: each roll's die value is
// handed to the random source before that seat rolls; a person's seat rolls by itself after a
// short pause and chooses the logged token when the roll leaves a choice; a computer seat plays
// as always (its tactics choose the same token on the same board). The rules are the board's
// own, so the log's rolls lead to the log's final board; a roll that does not fit (another seat
// to move, a logged token the roll cannot move) stops the replay as diverged.
// An online log may open with any seat (the recording phone's seat of the room's first member):
// its first roll places the turn there.
//
// Added by code: board.AddComponent<MatchReplay>()->Play(log).
class MatchReplay : public Component {
 public:
  void Play(MatchLog log) { log_ = std::move(log); }
  void Update() override;

  bool Done() const { return done_; }
  bool Diverged() const { return !problem_.empty(); }
  const std::string& Problem() const { return problem_; }
  std::size_t RollsPlayed() const { return next_; }
  const MatchLog& Log() const { return log_; }

  static constexpr double kPersonPause = 0.6;  // seconds before a person's seat rolls

 private:
  void Stop(std::string problem);

  MatchLog log_;
  std::size_t next_ = 0;           // the log's next roll
  std::size_t queued_ = SIZE_MAX;  // the roll whose die value is queued
  double waited_ = 0;
  bool done_ = false;
  std::string problem_;
};

}  // namespace pondra

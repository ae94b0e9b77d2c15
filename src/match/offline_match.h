#pragma once

#include <span>
#include <string>

namespace pondra {

class Gameplay;
class MatchContext;

// An offline match kind: its name (as match logs and the console write it), the controller's
// set-up, the number of seats, and whether the computer plays every seat but the first.
struct OfflineMode {
  const char* name;
  void (Gameplay::*setUp)();
  int players;
  bool computer;
};

// LocalTwoPlayer, LocalThreePlayer, LocalFourPlayer, AndroidTwoPlayer, AndroidThreePlayer,
// AndroidFourPlayer.
std::span<const OfflineMode> OfflineModes();
// The mode of that name; null for any other.
const OfflineMode* FindOfflineMode(const std::string& name);
// The mode of 2 or 3 seats, else of 4.
const OfflineMode& OfflineModeFor(int players, bool computer);

// The one set-up of an offline match on a new board, before its start-up: the board's context
// (null: the default one), then the mode's seats. The menu, the console and the test fixtures
// start their offline matches with it.
void SetUpOfflineMatch(Gameplay& game, const OfflineMode& mode, MatchContext* context);

}  // namespace pondra

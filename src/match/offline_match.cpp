#include "match/offline_match.h"

#include "match/gameplay.h"

namespace pondra {

namespace {
const OfflineMode kModes[] = {
    {"LocalTwoPlayer", &Gameplay::LocalTwoPlayer, 2, false},        {"LocalThreePlayer", &Gameplay::LocalThreePlayer, 3, false},
    {"LocalFourPlayer", &Gameplay::LocalFourPlayer, 4, false},      {"AndroidTwoPlayer", &Gameplay::AndroidTwoPlayer, 2, true},
    {"AndroidThreePlayer", &Gameplay::AndroidThreePlayer, 3, true}, {"AndroidFourPlayer", &Gameplay::AndroidFourPlayer, 4, true}};
}  // namespace

std::span<const OfflineMode> OfflineModes() { return kModes; }

const OfflineMode* FindOfflineMode(const std::string& name) {
  for (auto& mode : kModes)
    if (name == mode.name) return &mode;
  return nullptr;
}

const OfflineMode& OfflineModeFor(int players, bool computer) {
  int seats = players == 2 || players == 3 ? players : 4;
  for (auto& mode : kModes)
    if (mode.players == seats && mode.computer == computer) return mode;
  return kModes[2];
}

void SetUpOfflineMatch(Gameplay& game, const OfflineMode& mode, MatchContext* context) {
  if (context) game.SetContext(context);
  (game.*mode.setUp)();
}

}  // namespace pondra

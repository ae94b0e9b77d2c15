#pragma once

#include "match/match_context.h"

namespace pondra {

// The front end's side of a match: the main menu says whether it is online and names the seats,
// the sound manager plays and vibrates, the window stack closes the board. It reads the live
// managers of the current world at each call, so the one object serves every board.
class MenuMatchContext final : public MatchContext {
 public:
  static MenuMatchContext& Shared();

  bool IsOnline() const override;
  void PlaySound(MatchSound sound) override;
  void Vibrate() override;
  std::string SeatName(Player seat) const override;
  void LeaveMatch() override;
  void OnMoveCompleted(MatchEngine& match) override;
  Node* OpenBoardWindow(const std::string& templatePath, const std::string& name, Node* parent) override;
  void CloseButton() override;
  void CloseTopWindowNamed(const std::string& name) override;
};

}  // namespace pondra

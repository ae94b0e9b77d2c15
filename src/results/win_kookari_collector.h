#pragma once

#include <string>
#include <vector>

#include "match/board_parts.h"
#include "match/player.h"
#include "platform/core/ref.h"
#include "platform/core/world.h"

namespace pondra {

class MatchEngine;
class Node;

// The board's result collector: receives every token that reaches the centre, counts each
// seat's finished tokens, takes them off the board, records the order in which seats complete,
// decides when the match is over, hides the board's tokens and shows the win or the lose screen.
// Online results add a won or a lost hand to the player's record.
//
// Against the computer and online the first seat to complete decides the match; on one phone it
// goes on until one seat is left.
//
// Template: {"type": "WinKookariCollector", "WinCount": path of the counters, whose children
// "Player1/Text" to "Player4/Text" are text fields}.
class WinKookariCollector : public FinishLine, public ClassInstance<WinKookariCollector> {
 public:
  void Configure(const nlohmann::json& params) override;
  void Awake() override;
  void Start() override;

  void AddInCollector(Node* Token) override;
  // Copies the seat names from the main menu.
  void AssignNaming();
  // Once a seat has completed: decides whether the match is over, completes the finishing order
  // and shows exactly one result screen. A decided match is never decided again.
  void ResultDeclaration();
  // true: the win screen; false: the lose screen.
  void GenerateResultScreen(bool Result);
  // Online only: the player's record with one more won (true) or lost (false) hand.
  void UpdateScoreOnFireBase(bool Increase);
  // Hides every token of the match and its move hints.
  void SetOffAllKookari();
  void SetOffAllKookariOnline();
  // Online: every opponent has left the room, so the player on this phone wins.
  void OpponentLeftRoom() override;

  std::vector<Node*> Player1, Player2, Player3, Player4;
  Ref<Node> WinCount;
  std::string Player1Name, Player2Name, Player3Name, Player4Name;
  Ref<Node> WinningScreen;

 private:
  // The match engine of this board (the online engine shares its seat flags and tokens).
  MatchEngine* Game() const;
  bool OnlineMatch() const;  // the match's own word
  const std::string& SeatName(Player seat) const;
  bool HasWon(Player seat);
  void Append(Player seat);
  // For seats `first`..`last`: appends every seat that has not won; true when one has won, with
  // `personWon` telling whether that seat is seat 1.
  bool AppendUntilWinner(int last, bool& personWon);

  std::string winCountPath_ = "Content/WinCount";
};

}  // namespace pondra

#pragma once

#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/ref.h"
#include "platform/core/world.h"

namespace pondra {

class Gameplay;
class Node;

// The board's result collector: receives every token that reaches the centre, counts each
// seat's finished tokens, takes them off the board, marks a seat finished with its fourth token
// and decides when the match is over. Against the computer the first seat to complete decides
// the match; on one phone it goes on until one seat is left.
//
// Template: {"type": "WinKookariCollector", "WinCount": path of the counters, whose children
// "Player1/Text" to "Player4/Text" are text fields}.
class WinKookariCollector : public Component, public ClassInstance<WinKookariCollector> {
 public:
  void Configure(const nlohmann::json& params) override;
  void Awake() override;
  void Start() override;

  void AddInCollector(Node* Token);
  // Decides whether the match is over once a seat has completed.
  void ResultDeclaration();
  // Hides every token of the match and its move hints.
  void SetOffAllKookari();

  std::vector<Node*> Player1, Player2, Player3, Player4;
  Ref<Node> WinCount;
  // Seats in the order they completed ("Player1" ...).
  std::vector<std::string> FinishingOrder;

 private:
  Gameplay* Game() const;
  std::string winCountPath_ = "Content/WinCount";
};

}  // namespace pondra

#pragma once

#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/ref.h"

namespace pondra {

// The win or lose screen: fills in the token pictures and the result line when it opens, then
// empties the finishing order for the next match.
class WinningScreen : public Component {
 public:
  void Configure(const nlohmann::json& params) override;
  void Awake() override;
  void Start() override;

  void DisplayResult();
  // The result screen's "Share" button: a screenshot of the result through the share function.
  void ShareResult();

  Ref<Node> Result;
  Ref<Node> Kookari1, Kookari2;
  std::string Red = "token_red_1", Yellow = "token_yellow_1", Blue = "token_blue_1", Green = "token_green_1";
  bool ResultText = true;    // online: "YOU WIN" when set, "YOU LOSE" when clear
  bool OnlineMatch = false;  // the result of an online match: set by the board that opens the screen

 private:
  void ShowPicture(const std::string& picture);
  void ShowFinish(const std::vector<std::string>& order, const std::string& winnerColour);
  std::string resultPath_ = "Content/Result", kookari1Path_ = "Content/Kookari1", kookari2Path_ = "Content/Kookari2";
};

}  // namespace pondra

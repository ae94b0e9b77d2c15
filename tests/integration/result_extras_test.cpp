#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "offline_game.h"
#include "platform/core/world.h"
#include "results/result_extras.h"

namespace pondra {
namespace {

using test::OfflineGame;

struct Box {
  float left, right, bottom, top;
};

// A node's box in its result card's units (the card, the row and its buttons are not scaled).
Box BoxInCard(const Node& node, const Node& card) {
  Vec3 at = node.anchoredPosition;
  for (const Node* up = node.Parent(); up && up != &card; up = up->Parent()) at = at + up->anchoredPosition;
  return {at.x - node.size.x / 2, at.x + node.size.x / 2, at.y - node.size.y / 2, at.y + node.size.y / 2};
}

bool Overlap(const Box& a, const Box& b) { return a.left < b.right && b.left < a.right && a.bottom < b.top && b.bottom < a.top; }

// The shown extras lie inside the card, clear of its other buttons and of each other, and the
// row of them is centred on the card whatever number is shown.
void ExpectRowInsideCardAndCentred(Node& window) {
  Node* card = window.Find("Content");
  Node* row = window.Find("Content/Extras");
  ASSERT_TRUE(card && row);
  const Box cardBox{-card->size.x / 2, card->size.x / 2, -card->size.y / 2, card->size.y / 2};
  std::vector<Box> others;
  for (const char* name : {"Home", "Share", "Order"})
    if (Node* n = card->Find(name)) others.push_back(BoxInCard(*n, *card));
  std::vector<Box> shown;
  for (auto& child : row->Children()) {
    if (!child->ActiveSelf()) continue;
    SCOPED_TRACE(child->Name());
    Box b = BoxInCard(*child, *card);
    EXPECT_GE(b.left, cardBox.left);
    EXPECT_LE(b.right, cardBox.right);
    EXPECT_GE(b.bottom, cardBox.bottom);
    EXPECT_LE(b.top, cardBox.top);
    for (const Box& o : others) EXPECT_FALSE(Overlap(b, o));
    for (const Box& s : shown) EXPECT_FALSE(Overlap(b, s));
    shown.push_back(b);
  }
  ASSERT_FALSE(shown.empty());
  EXPECT_NEAR(shown.front().left + shown.back().right, 0, 0.01) << "the row is off-centre";
}

// The person's four tokens a square from home: four rolls of 1 win, and the win screen shows.
::testing::AssertionResult WinAgainstTheComputer(OfflineGame& g) {
  auto started = g.StartFromMenu(true, 2);
  if (!started) return started;
  g.PlaceAllAt(40);
  if (!g.PlayUntilResult({1, 1, 1, 1})) return ::testing::AssertionFailure() << "no result screen";
  g.f.RunFrames(1);
  return ::testing::AssertionSuccess();
}

TEST(ResultExtras, TheButtonsSitInsideTheCardCentredForAnyNumberShown) {
  OfflineGame g;
  ASSERT_TRUE(WinAgainstTheComputer(g));
  Node* screen = g.world().Find("Canvas/WinningScreen");
  ASSERT_NE(screen, nullptr);
  {
    SCOPED_TRACE("an offline win: all three");
    ASSERT_TRUE(screen->Find("Content/Extras/PlayAgain")->ActiveSelf());
    ExpectRowInsideCardAndCentred(*screen);
  }
  struct Case {
    const char* title;
    std::vector<std::string> shown;
  };
  const Case cases[] = {
      {"two, as online", {"DiceStats", "SaveReplay"}},
      {"one", {"DiceStats"}},
      {"the first and the last", {"PlayAgain", "SaveReplay"}},
  };
  Node* row = screen->Find("Content/Extras");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    for (auto& child : row->Children())
      child->SetActive(std::find(c.shown.begin(), c.shown.end(), child->Name()) != c.shown.end());
    CentreShownButtons(*row);
    ExpectRowInsideCardAndCentred(*screen);
  }
  // The lose card, as an online result makes it ("Play again" hidden).
  Node* lose = g.world().Instantiate("MainMenu/LoseScreen", g.world().Find("Canvas"), "LoseCheck");
  ASSERT_NE(lose, nullptr);
  AddResultExtras(*lose, true);
  SCOPED_TRACE("the online lose screen");
  EXPECT_FALSE(lose->Find("Content/Extras/PlayAgain")->ActiveSelf());
  ExpectRowInsideCardAndCentred(*lose);
}

TEST(ResultScreen, TheConfettiFallsDownTheCardAndStaysOnIt) {
  OfflineGame g;
  ASSERT_TRUE(WinAgainstTheComputer(g));
  Node* card = g.world().Find("Canvas/WinningScreen/Content");
  Node* confetti = g.world().Find("Canvas/WinningScreen/Content/Confetti");
  ASSERT_TRUE(card && confetti && confetti->ChildCount() > 0);
  std::vector<float> last;
  for (auto& bit : confetti->Children()) last.push_back(bit->anchoredPosition.y);
  std::vector<int> falls(last.size(), 0);
  for (int frame = 0; frame < 120; ++frame) {  // two seconds
    g.f.RunFrames(1);
    std::size_t k = 0;
    for (auto& bit : confetti->Children()) {
      const float y = bit->anchoredPosition.y;
      if (y < last[k]) ++falls[k];
      EXPECT_LE(std::abs(y) + bit->size.y / 2, card->size.y / 2) << bit->Name() << " off the card";
      EXPECT_LE(std::abs(bit->anchoredPosition.x) + bit->size.x / 2, card->size.x / 2) << bit->Name() << " off the card";
      last[k++] = y;
    }
  }
  // Down on nearly every frame: only its return to the top goes up.
  for (std::size_t k = 0; k < falls.size(); ++k) EXPECT_GE(falls[k], 117) << "bit " << k + 1;
}

}  // namespace
}  // namespace pondra

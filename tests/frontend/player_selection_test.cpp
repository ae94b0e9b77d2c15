#include <gtest/gtest.h>

#include "booted_game.h"
#include "frontend/player_selection.h"

namespace pondra {
namespace {

using test::BootedGame;

// Ends with a slash, so callers append a relative path directly.
const char* kPanel = "Canvas/PlayerSelectionPanel/Content/";

// Gives null when nothing is at the path, and many callers dereference the result at once, so a
// renamed node crashes the test instead of failing it neatly.
Node* Part(BootedGame& g, const std::string& path) { return g.world().Find(kPanel + path); }

// As this is a separate function, a failed ASSERT ends only the helper and not the test that
// called it.
void OpenSelection(BootedGame& g, const char* button) {
  ASSERT_TRUE(g.f.Press(button)) << g.f.LastError();
  g.f.RunFrames(1);  // the panel comes one frame after the press
  ASSERT_NE(g.world().Find("Canvas/PlayerSelectionPanel"), nullptr);
}

TEST(PlayerSelection, AgainstTheComputerTheNamesAreFixedAndCannotBeTyped) {
  BootedGame g;
  OpenSelection(g, "Canvas/MainMenu/PlayVsComputer");
  EXPECT_TRUE(g.menu().IsComputer);
  const std::pair<const char*, std::vector<std::string>> groups[] = {
      {"TwoPlayer", {"You", "CPU1"}}, {"ThreePlayer", {"You", "CPU1", "CPU2"}}, {"FourPlayer", {"You", "CPU1", "CPU2", "CPU3"}}};
  for (auto& [group, names] : groups)
    for (std::size_t i = 0; i < names.size(); ++i) {
      // Names count from 0 and rows from 1, so "CPU1" at index 1 is expected in Player2.
      Node* field = Part(g, std::string(group) + "/Player" + std::to_string(i + 1) + "/InputField");
      ASSERT_NE(field, nullptr);
      EXPECT_EQ(field->inputField->text, names[i]);
      EXPECT_FALSE(field->inputField->editable);
    }
  // Type must refuse a field that is not editable.
  EXPECT_FALSE(g.f.Type(std::string(kPanel) + "TwoPlayer/Player1/InputField", "Ann"));
}

TEST(PlayerSelection, LocalNamesAreEmptyAndEditable) {
  BootedGame g;
  OpenSelection(g, "Canvas/MainMenu/PlayLocalPlayer");
  EXPECT_FALSE(g.menu().IsComputer);
  EXPECT_EQ(g.StackNames(), "PlayerSelectionPanel");
  ASSERT_TRUE(g.f.Type(std::string(kPanel) + "TwoPlayer/Player1/InputField", "Ann"));
  EXPECT_EQ(Part(g, "TwoPlayer/Player1/InputField")->inputField->text, "Ann");
  EXPECT_EQ(Part(g, "TwoPlayer/Player2/InputField")->inputField->text, "");
}

TEST(PlayerSelection, ChoosingACountShowsOnlyItsNamesAndMarksOnlyItsButton) {
  BootedGame g;
  OpenSelection(g, "Canvas/MainMenu/PlayLocalPlayer");
  auto* selection = PlayerSelection::Instance();
  ASSERT_NE(selection, nullptr);
  EXPECT_TRUE(selection->TwoPlayerSelected);  // preselected
  const char* counts[] = {"TwoPlayer", "ThreePlayer", "FourPlayer"};
  // "Players" reads light on the green look of the chosen count, grey on the white of the others.
  auto light = [&](int i) {
    const Color c = Part(g, std::string("Counts/") + counts[i] + "/Caption")->text->color;
    return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b > 200;
  };
  for (int i = 0; i < 3; ++i) EXPECT_EQ(light(i), i == 0) << counts[i] << " as the panel opens";
  for (int chosen : {2, 1, 0, 2}) {
    ASSERT_TRUE(g.f.Press(std::string(kPanel) + "Counts/" + counts[chosen]));
    bool flags[] = {selection->TwoPlayerSelected, selection->ThreePlayerSelected, selection->FourPlayerSelected};
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(std::string("chosen ") + counts[chosen] + ", looking at " + counts[i]);
      EXPECT_EQ(flags[i], i == chosen);
      EXPECT_EQ(Part(g, counts[i])->ActiveSelf(), i == chosen);
      EXPECT_EQ(Part(g, std::string("Counts/") + counts[i])->image->picture, i == chosen ? "count_selected" : "count_unselected");
      EXPECT_EQ(light(i), i == chosen);
    }
  }
}

TEST(PlayerSelection, EachRowsBadgeShowsTheColourAndNumberOfTheSeatItsNameGoesTo) {
  const char* colours[] = {"red", "yellow", "blue", "green"};  // seats 1 to 4
  const std::pair<const char*, int> counts[] = {{"TwoPlayer", 2}, {"ThreePlayer", 3}, {"FourPlayer", 4}};
  for (auto& [group, rows] : counts) {
    SCOPED_TRACE(group);
    // Each count needs its own game, because pressing GameStart leaves the menu.
    BootedGame g;
    OpenSelection(g, "Canvas/MainMenu/PlayLocalPlayer");
    ASSERT_TRUE(g.f.Press(std::string(kPanel) + "Counts/" + group));
    std::vector<std::string> badges;
    for (int row = 1; row <= rows; ++row) {
      const std::string path = std::string(group) + "/Player" + std::to_string(row);
      // Badges are read before GameStart, while the panel is still open.
      badges.push_back(Part(g, path + "/Token")->image->picture);
      // Each row gets a name of its own, which later reveals the seat that the row was given.
      ASSERT_TRUE(g.f.Type(std::string(kPanel) + path + "/InputField", "Row" + std::to_string(row)));
    }
    ASSERT_TRUE(g.f.Press(std::string(kPanel) + "GameStart"));
    const std::string* seats[] = {&g.menu().Player1Name, &g.menu().Player2Name, &g.menu().Player3Name, &g.menu().Player4Name};
    for (int row = 1; row <= rows; ++row) {
      // 0 means not found. The ASSERT below has to stop the test in that case, or colours[seat -
      // 1] would read before the array.
      int seat = 0;
      for (int s = 1; s <= 4; ++s)
        if (*seats[s - 1] == "Row" + std::to_string(row)) seat = s;
      ASSERT_NE(seat, 0) << "row " << row << "'s name is on no seat";
      // For example, a row whose name lands in Player3Name has seat 3 and must have shown
      // "token_blue_3", whatever its own row number.
      EXPECT_EQ(badges[row - 1], std::string("token_") + colours[seat - 1] + "_" + std::to_string(seat)) << "row " << row;
    }
  }
}

TEST(PlayerSelection, CloseReturnsToTheMenuWithNothingStarted) {
  BootedGame g;
  OpenSelection(g, "Canvas/MainMenu/PlayLocalPlayer");
  ASSERT_TRUE(g.f.Press(std::string(kPanel) + "Close"));
  EXPECT_EQ(g.StackNames(), "");
  // The stack is already empty after the press; the frame lets the panel's node disappear from the
  // world.
  g.f.RunFrames(1);
  EXPECT_EQ(g.world().Find("Canvas/PlayerSelectionPanel"), nullptr);
  EXPECT_TRUE(g.world().Find("Canvas/MainMenu")->ActiveSelf());
}

}  // namespace
}  // namespace pondra

#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/core/template_library.h"
#include "platform/sdl/font_library.h"

namespace pondra::test {
namespace {

using nlohmann::json;

// The board's template as the game reads it.
json BoardTemplate() {
  std::ifstream in(TemplateLibrary::DefaultFolder() / "Gameplay" / "Board.json");
  EXPECT_TRUE(in) << "no Gameplay/Board.json in " << TemplateLibrary::DefaultFolder();
  return json::parse(in, nullptr, false);
}

const json* Child(const json& node, const std::string& name) {
  if (!node.contains("children")) return nullptr;
  for (const json& child : node["children"])
    if (child.value("name", "") == name) return &child;
  return nullptr;
}

const json* Find(const json& root, std::initializer_list<const char*> path) {
  const json* node = &root;
  for (const char* name : path)
    if (!(node = Child(*node, name))) return nullptr;
  return node;
}

struct Box {
  float x, y, w, h;
  bool Overlaps(const Box& o) const { return std::abs(x - o.x) * 2 < w + o.w && std::abs(y - o.y) * 2 < h + o.h; }
};

// A node's box on the portrait canvas (its parents in this template stand at the origin), grown
// by `scale` about its centre.
Box BoxOf(const json& node, float scale = 1) {
  auto at = node.value("position", std::vector<float>{0, 0});
  auto size = node.value("size", std::vector<float>{0, 0});
  return {at[0], at[1], size[0] * scale, size[1] * scale};
}

int LineWidth(FontLibrary& fonts, const std::string& text, int size, bool bold) {
  int w = 0, h = 0;
  EXPECT_EQ(TTF_SizeUTF8(fonts.Get(size, bold), text.c_str(), &w, &h), 0);
  return w;
}

TEST(TurnPrompt, TheWholeNameFitsThePromptForTheDefaultNamesAndTheLongestAllowed) {
  json board = BoardTemplate();
  ASSERT_FALSE(board.is_discarded());
  const json* prompt = Find(board, {"Content", "YourTurn"});
  ASSERT_NE(prompt, nullptr);
  const json* label = Child(*prompt, "Text");
  ASSERT_NE(label, nullptr);
  const json& style = (*label)["text"];
  const int size = style.value("size", 0), smallest = style.value("shrinkTo", size);
  const bool bold = style.value("bold", false);
  const float box = BoxOf(*label).w;
  ASSERT_LE(box, BoxOf(*prompt).w);
  FontLibrary fonts;
  ASSERT_TRUE(fonts.Available());
  // Canvas units are pixels of the 720 x 1280 canvas: measured at that size.
  for (const char* name : {"Player1", "Player2", "Player3", "Player4"}) {
    SCOPED_TRACE(name);
    EXPECT_LE(LineWidth(fonts, std::string("Your turn, ") + name, size, bold), box);  // at its full size
  }
  // Twelve characters, the limit of a typed name: as wide as a Latin or a Cyrillic one can be.
  for (const char* name : {"WWWWWWWWWWWW", "\u00C6\u00C6\u00C6\u00C6\u00C6\u00C6\u00C6\u00C6\u00C6\u00C6\u00C6\u00C6",
                           "\u0429\u0429\u0429\u0429\u0429\u0429\u0429\u0429\u0429\u0429\u0429\u0429"}) {
    SCOPED_TRACE(name);
    EXPECT_LE(LineWidth(fonts, std::string("Your turn, ") + name, smallest, bold), box);  // drawn smaller, never cut
  }
}

TEST(TurnPrompt, ThePromptCoversNeitherTheBoardNorTheDiceNorTheSeatsBesideIt) {
  json board = BoardTemplate();
  ASSERT_FALSE(board.is_discarded());
  const json* prompt = Find(board, {"Content", "YourTurn"});
  ASSERT_NE(prompt, nullptr);
  const Box mine = BoxOf(*prompt);
  EXPECT_LE(std::abs(mine.x) + mine.w / 2, 360.0f);  // on the portrait canvas
  // The board as drawn (its scale), the lower seats' dice at the top of their pulse and their
  // turn rings at theirs, their name plates, and the boost button under the prompt.
  const json* frame = Find(board, {"Board"});
  ASSERT_NE(frame, nullptr);
  auto boardScale = frame->value("scale", std::vector<float>{1, 1});
  struct Part {
    std::initializer_list<const char*> path;
    float grown;
  };
  const Part parts[] = {{{"Content", "Dices", "Player1"}, 1.1f},
                        {{"Content", "Dices", "Player2"}, 1.1f},
                        {{"Content", "TurnGlow", "Player1"}, 1.06f},
                        {{"Content", "TurnGlow", "Player2"}, 1.06f},
                        {{"Content", "PlayerNamePanel", "Player1"}, 1.0f},
                        {{"Content", "PlayerNamePanel", "Player2"}, 1.0f},
                        {{"Content", "Undo"}, 1.0f}};
  const Box drawnBoard = BoxOf(*frame, boardScale[0]);
  EXPECT_FALSE(mine.Overlaps(drawnBoard));
  // The turn arrow by a lower seat, on the board's scale, out to the end of its bounce (10 units).
  const json* arrow = Find(board, {"Board", "TurnArrow"});
  ASSERT_NE(arrow, nullptr);
  Box pointing = BoxOf(*arrow, boardScale[0]);
  pointing = {drawnBoard.x + pointing.x * boardScale[0], drawnBoard.y + pointing.y * boardScale[0],
              pointing.w + 20 * boardScale[0], pointing.h};
  EXPECT_FALSE(mine.Overlaps(pointing));
  for (const Part& part : parts) {
    const json* node = Find(board, part.path);
    ASSERT_NE(node, nullptr) << *(part.path.end() - 1);
    SCOPED_TRACE(node->value("name", ""));
    EXPECT_FALSE(mine.Overlaps(BoxOf(*node, part.grown)));
  }
}

}  // namespace
}  // namespace pondra::test

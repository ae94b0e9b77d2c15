// A name of one's own: chosen in the profile window at the main menu, it is what the other
// phone's panel and its result's finishing order show.
#include <gtest/gtest.h>

#include "online_table.h"

namespace pondra::test {
namespace {

const std::string kProfile = "Canvas/PlayerInfo/Content/";

std::string Text(OnlineTable& t, int n, const std::string& path) {
  Node* node = t.world(n).Find(path);
  return node && node->text ? node->text->text : std::string("<none>");
}

TEST(OwnName, TheProfilesChoiceReachesTheOtherPhonesPanelAndFinishingOrder) {
  OnlineTable t{2};
  ASSERT_TRUE(t.ready);
  const std::string guestName = t.On(1, [] { return StackManager::Instance()->UserName; });
  ASSERT_EQ(guestName.size(), 8u) << "a guest is known by eight characters of its device";
  ASSERT_TRUE(t.phone(1).Press("Canvas/MainMenu/BottomBar/Profile"));
  t.table().RunSeconds(1);
  EXPECT_EQ(t.world(1).Find(kProfile + "NameField")->inputField->text, guestName);
  // Names the phone refuses: nothing changes.
  const struct {
    const char* typed;
    const char* why;
  } refused[] = {{"   ", "Type a name of 1 to 12 characters."},
                 {"Z\x01"
                  "ed",
                  "A name cannot hold control characters."}};
  for (const auto& r : refused) {
    ASSERT_TRUE(t.phone(1).Type(kProfile + "NameField", r.typed));
    ASSERT_TRUE(t.phone(1).Press(kProfile + "SaveName"));
    EXPECT_EQ(Text(t, 1, kProfile + "NameStatus"), r.why);
    EXPECT_EQ(t.On(1, [] { return StackManager::Instance()->UserName; }), guestName);
  }
  ASSERT_TRUE(t.phone(1).Type(kProfile + "NameField", "  Zed  "));
  ASSERT_TRUE(t.phone(1).Press(kProfile + "SaveName"));
  EXPECT_EQ(Text(t, 1, kProfile + "NameStatus"), "Saved: the others see Zed.");
  EXPECT_EQ(Text(t, 1, "Canvas/MainMenu/Profile/Name"), "Zed");
  ASSERT_TRUE(t.phone(1).Press(kProfile + "Closebtn"));
  ASSERT_TRUE(t.WaitReal([&] { return t.AllOnMenuAndConnected(); })) << "the record is written";

  ASSERT_TRUE(t.StartRandom(1, 2));
  ASSERT_TRUE(t.StartRandom(2, 2));
  ASSERT_TRUE(t.WaitAllRunning());
  ASSERT_TRUE(t.WaitReal([&] { return t.SeatLabel(2, Player::Player3) == "Zed"; })) << t.SeatLabel(2, Player::Player3);
  EXPECT_EQ(t.SeatLabel(1, Player::Player1), "Zed");

  // Zed's tokens wait on the last square before home and its dice are ones; the other phone's
  // twos keep its tokens in the yard. Zed brings all four home and wins.
  const int zed = t.Client(1).LocalActor();
  for (int token = 1; token <= 4; ++token) t.PlaceEverywhere(zed, token, 40);
  for (int i = 0; i < 4; ++i) t.world(1).Random().QueueInt(1);
  for (int i = 0; i < 8; ++i) t.world(2).Random().QueueInt(2);
  ASSERT_TRUE(t.table().RunUntil(
      [&] {
        t.PlayOwnSeat(1);
        t.PlayOwnSeat(2);
        return t.ShowsResult(1) && t.ShowsResult(2);
      },
      120));
  EXPECT_EQ(t.ResultText(2), "YOU LOSE");
  EXPECT_EQ(Text(t, 2, "Canvas/WinningScreen/Content/Order").rfind("1. Zed", 0), 0u)
      << Text(t, 2, "Canvas/WinningScreen/Content/Order");
}

}  // namespace
}  // namespace pondra::test

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "extras/local_time.h"
#include "wheel_fixture.h"

namespace pondra {

namespace {

using test::WheelFixture;
const std::string kInvitation = "Let's Check How's your day lucky Today?";

TEST(FortuneWheel, TheFirstOpeningEverInvitesToSpinWithoutACountdown) {
  WheelFixture w;
  w.Open();
  // Longer than one tick of the countdown, so a running one would have replaced the invitation by
  // now.
  w.f.RunSeconds(2);
  EXPECT_EQ(w.Text(), kInvitation);
  EXPECT_TRUE(w.ButtonShown());
  EXPECT_FALSE(w.bonus->showTimeCounter);
}

TEST(FortuneWheel, TheCardHoldsItsPartsWithoutAnEmptyFoot) {
  WheelFixture w;
  w.Open();
  w.f.RunSeconds(1);
  Node* card = w.window->Find("Content");
  ASSERT_NE(card, nullptr);
  const float half = card->size.y / 2;
  float lowest = half, highest = -half;
  for (auto& part : card->Children()) {
    if (part->size.y <= 0) continue;
    lowest = std::min(lowest, part->anchoredPosition.y - part->size.y / 2);
    highest = std::max(highest, part->anchoredPosition.y + part->size.y / 2);
  }
  EXPECT_GE(lowest, -half) << "a part hangs below the card";
  EXPECT_LE(highest, half) << "a part stands above the card";
  // The Spin button ends the card: a margin below it, no empty band.
  EXPECT_LE(lowest - (-half), 60) << "the card's foot is empty";
  EXPECT_LE(half - highest, 60) << "the card's head is empty";
}

TEST(FortuneWheel, OpeningAfterAnEarlierSpinOffersTheSpinOnlyAfterMoreThanTenMinutes) {
  struct Case {
    long long secondsAgo;
    bool offered;
    std::string firstCountdown;  // the text within a second of opening, when refused
    int hourRemain;
  };
  // The text is the wait left after one tick. Spun 592 s ago, 8 s remain and the tick makes it
  // 0:7. With the spin 5 min 3 s ahead of the clock, hours aside, 600 + 303 - 1 = 902 s is written
  // as 14:62; whole hours go to hourRemain and not into the text.
  const Case cases[] = {
      {5 * 60, false, "Try after some times in 4:59", 0},
      {9 * 60 + 52, false, "Try after some times in 0:7", 0},
      {10 * 60 + 1, true, "", 0},
      {3 * 3600, true, "", 0},
      // A clock set back an hour, five minutes and three seconds before the stored spin.
      {-(3600 + 5 * 60 + 3), false, "Try after some times in 14:62", 1},
      // Set back two days more: the hours are the span's hours within its days.
      {-(2 * 86400 + 3 * 3600 + 5 * 60 + 3), false, "Try after some times in 14:62", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.secondsAgo);
    WheelFixture w;
    w.SpunSecondsAgo(c.secondsAgo);
    w.Open();
    EXPECT_EQ(w.ButtonShown(), c.offered);
    if (!c.offered) {
      EXPECT_EQ(w.bonus->hourRemain, c.hourRemain);
    }
    // Long enough for the first tick and too short for a second, which would change the expected
    // text.
    w.f.RunSeconds(1.1);
    if (c.offered) {
      EXPECT_EQ(w.Text(), kInvitation);
      EXPECT_FALSE(w.bonus->showTimeCounter);
    } else {
      EXPECT_EQ(w.Text(), c.firstCountdown);
    }
  }
}

TEST(FortuneWheel, ExactlyTenMinutesIsRefusedButOffersTheSpinWithinTheNextTick) {
  WheelFixture w;
  w.SpunSecondsAgo(10 * 60);
  w.Open();
  // The comparison is strict: 600 s is not more than 600, so the button appears only when the
  // clock reads 601.
  EXPECT_FALSE(w.ButtonShown());
  EXPECT_TRUE(w.f.RunUntil([&] { return w.ButtonShown(); }, 3));
  EXPECT_EQ(w.Text(), kInvitation);
}

TEST(FortuneWheel, TheCountdownAfterASpinTicks600TimesWithoutLeadingZeros) {
  WheelFixture w;
  w.Open();
  w.f.RunFrames(1);
  w.world().Random().QueueInt(0);
  ASSERT_TRUE(w.f.Press("Canvas/Lucky Slots/Content/TurnWheelButton")) << w.f.LastError();
  EXPECT_FALSE(w.ButtonShown());
  // From 9:59 down to 0:0, 10 x 60 = 600 texts. The first is already one second below ten minutes.
  std::vector<std::string> expected;
  for (int m = 9; m >= 0; --m)
    for (int s = 59; s >= 0; --s) expected.push_back("Try after some times in " + std::to_string(m) + ":" + std::to_string(s));

  std::vector<std::string> seen;
  double start = w.world().Time();
  // The limit of 700 simulated seconds ends the loop even if the button never returns.
  while (!w.ButtonShown() && w.world().Time() < start + 700) {
    w.f.RunFrames(1);
    std::string text = w.Text();
    // Many frames show the same text, so only changes are recorded. The prefix test leaves out the
    // other texts of the window, such as the invitation.
    if (text.rfind("Try after", 0) == 0 && (seen.empty() || seen.back() != text)) seen.push_back(text);
  }
  double took = w.world().Time() - start;
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(w.Text(), kInvitation);
  EXPECT_TRUE(w.ButtonShown());
  // One tick a second of the local clock: the spin is offered again once the clock reads more
  // than ten minutes after it, as the eligibility counts.
  EXPECT_GT(took, 600 - 1e-6);
  EXPECT_LE(took, 601 + 1e-6);
  EXPECT_GT(w.bonus->SecondsSinceLastSpin(), 600);
}

TEST(FortuneWheel, TheSpinButtonAndTheCountdownAgreeToTheSecondAroundTenMinutes) {
  // A spin, the window closed, and reopened in each second around ten minutes later.
  for (long long reopenAt : {599, 600, 601, 602}) {
    SCOPED_TRACE(reopenAt);
    WheelFixture w;
    ASSERT_TRUE(w.SpinAndClose()) << w.f.LastError();
    ASSERT_TRUE(w.f.RunUntil([&] { return w.bonus->SecondsSinceLastSpin() >= reopenAt; }, 700));
    w.Open();
    for (int frame = 0; frame < 15 * 60; ++frame) {
      // Worked out again from the clock in each frame, so the button is held to the eligibility
      // rule itself and may not lag it by even one frame.
      bool allowed = w.bonus->SecondsSinceLastSpin() > 600;
      ASSERT_EQ(w.ButtonShown(), allowed) << "frame " << frame << ", text " << w.Text();
      if (allowed) {
        ASSERT_EQ(w.Text(), kInvitation) << "frame " << frame;
      }
      w.f.RunFrames(1);
    }
    EXPECT_FALSE(w.bonus->showTimeCounter);
  }
}

TEST(FortuneWheel, ASpinStopsOnThePickedSectorAndPaysItsCoins) {
  struct Case {
    int index;
    float finalAngle;
    int coins;
    bool celebrated;
  };
  for (const Case& c :
       {Case{0, -1820, 100, true}, Case{2, -1915, 80, true}, Case{3, -1955, 75, false}, Case{7, -2140, 25, false}}) {
    SCOPED_TRACE(c.index);
    HeadlessFixture::Options options;
    options.frameStep = 1.0 / 40;
    WheelFixture w(options);
    w.Open();
    w.f.RunFrames(1);
    w.world().Random().QueueInt(c.index);
    ASSERT_TRUE(w.f.Press("Canvas/Lucky Slots/Content/TurnWheelButton"));
    EXPECT_EQ(w.SoundCount("wheel"), 1);
    EXPECT_FLOAT_EQ(w.Wheel()->_finalAngle, c.finalAngle);
    // A quarter of the way through the 6.5 s, smootherstep has turned 10.35% of the way.
    w.f.RunFrames(64);
    EXPECT_NEAR(w.DiscAngle(), c.finalAngle * 0.103515625f, 0.5f);
    EXPECT_TRUE(w.Wheel()->_isStarted);

    w.f.RunSeconds(6.5 - 1.625 + 0.05);
    EXPECT_FALSE(w.Wheel()->_isStarted);
    EXPECT_FLOAT_EQ(w.DiscAngle(), c.finalAngle);
    EXPECT_EQ(w.Wheel()->lastAward, c.coins);
    EXPECT_TRUE(w.world().HasLogLine("Lucky wheel: " + std::to_string(c.coins) + " coins"));
    EXPECT_EQ(w.SoundCount("cheer"), c.celebrated ? 1 : 0);
    Node* stars = w.window->Find("Content/StarParticle");
    EXPECT_EQ(stars != nullptr, c.celebrated);
    if (stars) {
      EXPECT_EQ(stars->anchoredPosition, (Vec3{0, -480, 0}));
      w.f.RunSeconds(4.9);
      EXPECT_NE(w.window->Find("Content/StarParticle"), nullptr);
      w.f.RunSeconds(0.2);
      EXPECT_EQ(w.window->Find("Content/StarParticle"), nullptr);
    }
  }
}

TEST(FortuneWheel, ASecondSpinStartsFromThePreviousStopAngle) {
  WheelFixture w;
  w.Open();
  w.f.RunFrames(1);
  w.world().Random().QueueInt(0);
  ASSERT_TRUE(w.f.Press("Canvas/Lucky Slots/Content/TurnWheelButton"));
  w.f.RunSeconds(7);
  // The stop angle is kept without its full turns: -1820 + 1800 = -20.
  EXPECT_FLOAT_EQ(w.Wheel()->_startAngle, -20);

  ASSERT_TRUE(w.f.RunUntil([&] { return w.ButtonShown(); }, 620));
  w.world().Random().QueueInt(5);
  ASSERT_TRUE(w.f.Press("Canvas/Lucky Slots/Content/TurnWheelButton"));
  // The target does not depend on where the disc stands: -1800 - 250 = -2050. From -20 the disc
  // therefore turns 2030 degrees, not a whole five turns and 250.
  EXPECT_FLOAT_EQ(w.Wheel()->_finalAngle, -2050);
  EXPECT_NEAR(w.DiscAngle(), -20, 0.01f);  // the first frame barely moves it from -20
  w.f.RunSeconds(7);
  EXPECT_FLOAT_EQ(w.DiscAngle(), -2050);
  EXPECT_FLOAT_EQ(w.Wheel()->_startAngle, -250);
  EXPECT_EQ(w.Wheel()->lastAward, 55);
}

TEST(FortuneWheel, TheAwardTableAndAnglesOutsideIt) {
  const std::pair<float, int> cases[] = {{-20, 100}, {-65, 90},  {-115, 80}, {-155, 75},    {-200, 65},    {-250, 55}, {-290, 40},
                                         {-340, 25}, {-30, 100}, {0, 100},   {-20.7f, 100}, {-340.5f, 25}, {20, 100}};
  for (auto [angle, coins] : cases) EXPECT_EQ(CoinsForStopAngle(angle), coins) << angle;
}

TEST(FortuneWheel, TheTimeSinceTheLastSpinCountsAcrossDaysMonthsAndYears) {
  struct Case {
    LocalDateTime from, to;
    long long seconds;
  };
  const Case cases[] = {
      {{2026, 12, 31, 23, 55, 0}, {2027, 1, 1, 0, 5, 1}, 601},
      {{2028, 2, 28, 23, 59, 59}, {2028, 2, 29, 0, 0, 0}, 1},  // a leap day
      {{2027, 2, 28, 12, 0, 0}, {2027, 3, 1, 12, 0, 0}, 86400},
      {{2026, 12, 23, 12, 0, 0}, {2026, 13, 23, 12, 0, 0}, 31 * 86400},  // month 13 is next January
  };
  // Only differences are compared, so it does not matter from which moment the seconds are
  // counted. In the first row 300 s before midnight and 301 s after it make 601.
  for (const Case& c : cases) EXPECT_EQ(CalendarSeconds(c.to) - CalendarSeconds(c.from), c.seconds);
}

TEST(FortuneWheel, TheCloseButtonHidesTheWindowAndTheCountdownGoesOnMeanwhile) {
  WheelFixture w;
  ASSERT_TRUE(w.SpinAndClose()) << w.f.LastError();
  EXPECT_FALSE(w.window->ActiveSelf());
  EXPECT_FALSE(w.window->IsDestroyed());
  EXPECT_TRUE(w.stack->IsEmpty());

  w.f.RunSeconds(5 * 60);
  EXPECT_TRUE(w.bonus->showTimeCounter);
  // After five of the ten minutes a little under 5:00 is left, so the minutes read 4.
  EXPECT_EQ(w.bonus->minitRemain, 4);  // counted on while hidden
  w.Open();
  EXPECT_FALSE(w.ButtonShown());
  w.f.RunSeconds(1.1);
  // Only the minutes are compared, as the seconds depend on how long the spin and the closing
  // took.
  EXPECT_EQ(w.Text().rfind("Try after some times in 4:", 0), 0u) << w.Text();
}

}  // namespace
}  // namespace pondra

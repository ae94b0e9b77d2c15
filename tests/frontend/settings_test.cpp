#include <gtest/gtest.h>

#include "booted_game.h"
#include "frontend/sounds_manager.h"
#include "platform/core/audio_source.h"

namespace pondra {
namespace {

using test::BootedGame;
using test::TempFolder;

float EffectVolume(BootedGame& g) { return g.world().FindWithTag("sound")->GetComponent<AudioSource>()->Volume(); }
// Music plays from its own source, on the node tagged "stack", so either volume can be silent
// while the other is not.
float MusicVolume(BootedGame& g) { return g.world().FindWithTag("stack")->GetComponent<AudioSource>()->Volume(); }
std::string SwitchPicture(BootedGame& g, const std::string& name) {
  return g.world().Find("Canvas/SettingPanel/Content/" + name)->image->picture;
}

TEST(Settings, AFreshInstallPlaysEffectsButNoMusicAndShowsOnOffOff) {
  BootedGame g;
  EXPECT_EQ(EffectVolume(g), 1.0f);
  EXPECT_EQ(MusicVolume(g), 0.0f);
  ASSERT_TRUE(g.f.Press("Canvas/MainMenu/BottomBar/Setting"));
  EXPECT_EQ(g.StackNames(), "SettingPanel");
  EXPECT_EQ(SwitchPicture(g, "Sound"), "switch_on");
  EXPECT_EQ(SwitchPicture(g, "Music"), "switch_off");
  EXPECT_EQ(SwitchPicture(g, "Vibration"), "switch_off");
  ASSERT_TRUE(g.f.Press("Canvas/SettingPanel/Content/CloseBtn"));
  EXPECT_EQ(g.StackNames(), "");
}

TEST(Settings, AFlipStoresTheOppositeOfWhatCountsAsOnAndAnyOtherValueIsOff) {
  struct Case {
    const char* key;
    std::optional<int> stored;
    int after;
    const char* picture;
  };
  const Case cases[] = {
      {"Sound", std::nullopt, 0, "switch_off"},
      {"Sound", 1, 0, "switch_off"},
      {"Sound", 0, 1, "switch_on"},
      {"Sound", 2, 1, "switch_on"},
      {"Music", std::nullopt, 1, "switch_on"},
      {"Music", 1, 0, "switch_off"},
      {"Music", -1, 1, "switch_on"},
      {"Vibration", std::nullopt, 1, "switch_on"},
      {"Vibration", 7, 1, "switch_on"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " stored " + (c.stored ? std::to_string(*c.stored) : "nothing"));
    BootedGame g;
    if (c.stored) g.world().Store().SetInt(c.key, *c.stored);
    ASSERT_TRUE(g.f.Press("Canvas/MainMenu/BottomBar/Setting"));
    ASSERT_TRUE(g.f.Press(std::string("Canvas/SettingPanel/Content/") + c.key));
    EXPECT_EQ(g.world().Store().GetInt(c.key, -99), c.after);
    EXPECT_EQ(SwitchPicture(g, c.key), c.picture);
    if (std::string(c.key) == "Sound") {
      EXPECT_EQ(EffectVolume(g), static_cast<float>(c.after));
    } else if (std::string(c.key) == "Music") {
      EXPECT_EQ(MusicVolume(g), static_cast<float>(c.after));
    }
  }
}

TEST(Settings, AFlipTakesEffectAtOnceWhileTheKnobSlidesAcross) {
  BootedGame g;
  ASSERT_TRUE(g.f.Press("Canvas/MainMenu/BottomBar/Setting"));
  auto knobX = [&](const char* name) {
    return g.world().Find(std::string("Canvas/SettingPanel/Content/") + name + "/Knob")->anchoredPosition.x;
  };
  const float onSide = knobX("Sound");
  ASSERT_GT(onSide, 0.0f);  // a fresh install: sound on, music and vibration off
  EXPECT_EQ(knobX("Music"), -onSide);
  EXPECT_EQ(knobX("Vibration"), -onSide);

  ASSERT_TRUE(g.f.Press("Canvas/SettingPanel/Content/Sound"));
  // The setting has changed in full before the knob has moved far.
  EXPECT_EQ(g.world().Store().GetInt("Sound", -99), 0);
  EXPECT_EQ(SwitchPicture(g, "Sound"), "switch_off");
  EXPECT_EQ(EffectVolume(g), 0.0f);
  EXPECT_GT(knobX("Sound"), 0.0f);
  g.f.RunSeconds(0.06);
  EXPECT_LT(knobX("Sound"), 0.5f * onSide);
  EXPECT_GT(knobX("Sound"), -onSide);
  g.f.RunSeconds(0.5);
  EXPECT_EQ(knobX("Sound"), -onSide);

  // Flipped back mid-slide: the knob turns round from where it is and settles on the on side.
  ASSERT_TRUE(g.f.Press("Canvas/SettingPanel/Content/Music"));
  g.f.RunSeconds(0.06);
  const float turnedAt = knobX("Music");
  ASSERT_TRUE(g.f.Press("Canvas/SettingPanel/Content/Music"));
  EXPECT_EQ(g.world().Store().GetInt("Music", -99), 0);
  EXPECT_EQ(SwitchPicture(g, "Music"), "switch_off");
  g.f.RunSeconds(0.03);
  EXPECT_LT(knobX("Music"), turnedAt);
  EXPECT_GT(knobX("Music"), -onSide);
  g.f.RunSeconds(0.5);
  EXPECT_EQ(knobX("Music"), -onSide);
}

TEST(Settings, SwitchesAreRememberedAcrossARestart) {
  // Declared outside the block so the folder outlives the first game, which is destroyed before
  // the second one opens it.
  TempFolder folder;
  {
    BootedGame g(folder.Path());
    ASSERT_TRUE(g.f.Press("Canvas/MainMenu/BottomBar/Setting"));
    ASSERT_TRUE(g.f.Press("Canvas/SettingPanel/Content/Music"));
    ASSERT_TRUE(g.f.Press("Canvas/SettingPanel/Content/Sound"));
    ASSERT_TRUE(g.f.Press("Canvas/SettingPanel/Content/Vibration"));
    EXPECT_EQ(MusicVolume(g), 1.0f);  // audible at once
  }
  BootedGame g(folder.Path());
  // Read before the settings window is opened, so the stored switches must be applied at start-up.
  EXPECT_EQ(MusicVolume(g), 1.0f);
  EXPECT_EQ(EffectVolume(g), 0.0f);
  ASSERT_TRUE(g.f.Press("Canvas/MainMenu/BottomBar/Setting"));
  EXPECT_EQ(SwitchPicture(g, "Music"), "switch_on");
  EXPECT_EQ(SwitchPicture(g, "Sound"), "switch_off");
  EXPECT_EQ(SwitchPicture(g, "Vibration"), "switch_on");
}

TEST(Settings, OutsidePagesOpenWithTheSystemHandler) {
  BootedGame g;
  ASSERT_TRUE(g.f.Press("Canvas/MainMenu/BottomBar/Setting"));
  ASSERT_TRUE(g.f.Press("Canvas/SettingPanel/Content/FBLike"));
  ASSERT_TRUE(g.f.Press("Canvas/SettingPanel/Content/Policy"));
  ASSERT_EQ(g.f.backend().openedUrls.size(), 2u);
  EXPECT_NE(g.f.backend().openedUrls[0], g.f.backend().openedUrls[1]);
  EXPECT_EQ(g.StackNames(), "SettingPanel");
}

TEST(Sounds, VibrationOnlyWhenTheStoredSwitchIsExactlyOne) {
  const std::pair<std::optional<int>, int> cases[] = {{std::nullopt, 0}, {0, 0}, {1, 1}, {2, 0}};
  for (auto& [stored, vibrations] : cases) {
    BootedGame g;
    if (stored) g.world().Store().SetInt("Vibration", *stored);
    // Played with the vibration switch in each state, so the turn sound must not depend on it.
    SoundsManager::instance()->PlayTurnChangedSound();
    SoundsManager::instance()->VibrateDevice();
    EXPECT_EQ(g.f.backend().vibrations, vibrations);
    ASSERT_FALSE(g.f.backend().sounds.empty());
    EXPECT_EQ(g.f.backend().sounds.back().clip, "turn");
  }
}

TEST(Sounds, EachPlayOperationPlaysItsSlotOnTheEffectSource) {
  BootedGame g;
  auto* s = SoundsManager::instance();
  const std::pair<void (SoundsManager::*)(), const char*> ops[] = {
      {&SoundsManager::PlayDiceThrowSounds, "dice"},     {&SoundsManager::PlayPlayerStepSound, "step"},
      {&SoundsManager::ReachDestinationSound, "arrive"}, {&SoundsManager::PlayUIButtonClickSound, "click"},
      {&SoundsManager::PlayCoinSound, "coin"},           {&SoundsManager::PlayCheerSound, "cheer"},
      {&SoundsManager::PlayKillSound, "kill"},           {&SoundsManager::PlayTurnWheelSound, "wheel"},
      {&SoundsManager::PlayTurnChangedSound, "turn"},    {&SoundsManager::PopUpSoundSound, "popup"},
  };
  int effectSource = g.world().FindWithTag("sound")->GetComponent<AudioSource>()->SourceId();
  for (auto& [op, clip] : ops) {
    (s->*op)();
    ASSERT_FALSE(g.f.backend().sounds.empty());
    EXPECT_EQ(g.f.backend().sounds.back().clip, clip);
    EXPECT_EQ(g.f.backend().sounds.back().source, effectSource);
  }
}

}  // namespace
}  // namespace pondra

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>

#include "platform/core/world.h"
#include "platform/headless/headless_fixture.h"
#include "platform/sdl/sdl_audio.h"
#include "platform/sdl/sound_synth.h"

namespace pondra {
namespace {

// Root mean square over [from, to). The sum stops at the end of the clip but the divisor stays to
// - from, so a range past the end reads quieter. from must not exceed to, as the unsigned
// difference would wrap.
double Rms(const std::vector<float>& s, std::size_t from, std::size_t to) {
  double sum = 0;
  for (std::size_t i = from; i < to && i < s.size(); ++i) sum += s[i] * s[i];
  return std::sqrt(sum / std::max<std::size_t>(1, to - from));
}

TEST(SoundSynth, EveryClipIsAudibleUnclippedShortAndItsOwn) {
  const std::vector<std::string> effects{"dice", "step",  "arrive", "click", "coin", "cheer",
                                         "kill", "wheel", "turn",   "chime", "popup"};
  std::vector<std::string> expected = effects;
  expected.push_back("music");
  EXPECT_EQ(ClipNames(), expected);
  std::map<std::string, PcmClip> clips;
  for (const auto& name : effects) {
    PcmClip clip = SynthesiseClip(name, 44100);
    float peak = 0;
    for (float s : clip.samples) peak = std::max(peak, std::abs(s));
    EXPECT_GT(peak, 0.3f) << name;
    EXPECT_LE(peak, 1.0f) << name;
    EXPECT_GT(clip.Seconds(), 0.03) << name;
    EXPECT_LT(clip.Seconds(), 2.5) << name;  // effects, not tunes
    EXPECT_FALSE(clip.loops) << name;
    // Ends in silence: no click when the clip stops.
    EXPECT_LT(std::abs(clip.samples.back()), 0.01f) << name;
    clips[name] = std::move(clip);
  }
  for (auto a = clips.begin(); a != clips.end(); ++a)
    for (auto b = std::next(a); b != clips.end(); ++b)
      EXPECT_NE(a->second.samples, b->second.samples) << a->first << " and " << b->first;
  EXPECT_TRUE(SynthesiseClip("fanfare", 44100).samples.empty());
}

TEST(SoundSynth, TheMusicLoopsWithoutASeam) {
  PcmClip music = SynthesiseClip("music", 22050);
  ASSERT_TRUE(music.loops);
  EXPECT_GT(music.Seconds(), 10);
  const auto& s = music.samples;
  // Sound runs on across the loop point: the last and first 50 ms are both playing, and the
  // step from the last sample to the first is no bigger than steps inside the track.
  EXPECT_GT(Rms(s, s.size() - 1102, s.size()), 0.02);
  EXPECT_GT(Rms(s, 0, 1102), 0.02);
  float biggestStep = 0;
  for (std::size_t i = 1; i < s.size(); ++i) biggestStep = std::max(biggestStep, std::abs(s[i] - s[i - 1]));
  EXPECT_LE(std::abs(s.front() - s.back()), biggestStep);
}

class Audio : public ::testing::Test {
 protected:
  // Runs before the test body builds its SdlAudio, and overwrites whatever driver name an earlier
  // test left in the environment.
  void SetUp() override { setenv("SDL_AUDIODRIVER", "dummy", 1); }
  HeadlessFixture f;  // a current world collects the log lines
};

TEST_F(Audio, OneShotsOverlapAndASourceVolumeAppliesToWhatItPlays) {
  World::Scope scope(f.world());
  SdlAudio audio;
  ASSERT_TRUE(audio.Available());
  audio.WaitForClips();
  for (const auto& name : ClipNames()) EXPECT_TRUE(audio.HasClip(name)) << name;
  audio.PlayOneShot(1, "cheer", 1);
  audio.PlayOneShot(1, "wheel", 1);
  audio.PlayOneShot(2, "arrive", 1);
  EXPECT_EQ(audio.PlayingChannels(1), 2);
  // Full volume reads back as 128, with one entry per channel the source has playing.
  EXPECT_EQ(audio.ChannelVolumes(1), (std::vector<int>{128, 128}));
  audio.SetVolume(1, 0);  // the sound switch: silences what plays, stops nothing
  EXPECT_EQ(audio.ChannelVolumes(1), (std::vector<int>{0, 0}));
  EXPECT_EQ(audio.ChannelVolumes(2), std::vector<int>{128});
  audio.Stop(1);
  EXPECT_EQ(audio.PlayingChannels(1), 0);
  EXPECT_EQ(audio.PlayingChannels(2), 1);
}

TEST_F(Audio, ASourceHasOneLoopAndTheMusicWaitsUntilItIsMade) {
  World::Scope scope(f.world());
  SdlAudio audio;
  ASSERT_TRUE(audio.Available());
  audio.PlayLoop(3, "music", 0);  // the music switch is off at first
  audio.WaitForClips();
  // One entry of 0, not an empty list: the loop holds a channel even while silent, so SetVolume
  // can make it heard.
  EXPECT_EQ(audio.ChannelVolumes(3), std::vector<int>{0});
  audio.SetVolume(3, 1);
  audio.PlayLoop(3, "music", 1);  // again: replaces, never doubles
  EXPECT_EQ(audio.ChannelVolumes(3), std::vector<int>{128});
  audio.PlayLoop(3, "chime", 1);
  EXPECT_EQ(audio.PlayingChannels(3), 1);
}

TEST_F(Audio, UnknownClipsAndAMissingDeviceLogOnceAndPlayNothing) {
  World::Scope scope(f.world());
  {
    // The inner block destroys this instance before the driver name changes and the second one
    // opens.
    SdlAudio audio;
    audio.PlayOneShot(1, "trumpet", 1);
    audio.PlayOneShot(1, "trumpet", 1);
    EXPECT_EQ(audio.PlayingChannels(1), 0);
  }
  int unknown = 0;
  for (auto& e : f.world().Logs()) unknown += e.text.find("trumpet") != std::string::npos;
  EXPECT_EQ(unknown, 1);

  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  SdlAudio silent;
  EXPECT_FALSE(silent.Available());
  // Without a device these calls must still return, and add no second warning.
  silent.PlayOneShot(1, "dice", 1);
  silent.PlayLoop(1, "music", 1);
  silent.SetVolume(1, 0);
  silent.Stop(1);
  int warnings = 0;
  for (auto& e : f.world().Logs()) warnings += e.level == LogLevel::Warning && e.text.find("runs silent") != std::string::npos;
  EXPECT_EQ(warnings, 1);
}

}  // namespace
}  // namespace pondra

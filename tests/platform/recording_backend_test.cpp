#include <gtest/gtest.h>

#include "platform/console/recording_backend.h"
#include "platform/headless/headless_backend.h"

namespace pondra {
namespace {

// The game's requests, as the window run makes them through the console's recorder.
void MakeRequests(Backend& backend, bool& shotDone, bool& shotOk) {
  backend.ShowToast("Saved");
  backend.Vibrate();
  backend.OpenUrl("https://example.org/");
  backend.Share({"share", "text/plain", "subject", "text", "", ""});
  backend.SetClipboardText("ROOM42");
  backend.KeepScreenAwake(true);
  backend.PlayOneShot(1, "dice", 0.5f);
  backend.PlayLoop(2, "music", 0.25f);
  backend.SetVolume(2, 0.75f);
  backend.CaptureScreenshot("shot.png", [&](bool ok) {
    shotDone = true;
    shotOk = ok;
  });
  backend.EndOfFrame();
  backend.Quit();
}

void ExpectRecorded(const RecordingBackend& r) {
  EXPECT_EQ(r.toasts, std::vector<std::string>{"Saved"});
  EXPECT_EQ(r.vibrations, 1);
  EXPECT_EQ(r.openedUrls, std::vector<std::string>{"https://example.org/"});
  ASSERT_EQ(r.shares.size(), 1u);
  EXPECT_EQ(r.shares[0].subject, "subject");
  EXPECT_EQ(r.clipboard, "ROOM42");
  EXPECT_TRUE(r.screenAwake);
  ASSERT_EQ(r.sounds.size(), 2u);
  EXPECT_EQ(r.sounds[0].clip, "dice");
  EXPECT_FALSE(r.sounds[0].loop);
  EXPECT_TRUE(r.sounds[1].loop);
  EXPECT_EQ(r.loops.at(2), "music");
  EXPECT_EQ(r.volumes.at(2), 0.75f);
  EXPECT_EQ(r.screenshotsRequested, std::vector<std::string>{"shot.png"});
  EXPECT_TRUE(r.quitRequested);
}

// Every request is recorded and goes on to the wrapped backend, whose answers (the screenshot's
// outcome at the end of the frame, the local time) come back to the caller.
TEST(RecordingBackend, RecordsAndPassesEveryRequestOn) {
  HeadlessBackend inner;
  inner.SetLocalTime({2027, 1, 2, 3, 4, 5});
  RecordingBackend recorder(&inner);
  bool shotDone = false, shotOk = true;
  MakeRequests(recorder, shotDone, shotOk);
  ExpectRecorded(recorder);
  ExpectRecorded(inner);
  EXPECT_TRUE(shotDone);
  EXPECT_FALSE(shotOk);  // the headless backend has no picture to capture
  EXPECT_EQ(recorder.LocalNow().year, 2027);
  EXPECT_EQ(recorder.WantsDrawList(), inner.WantsDrawList());
}

// Until it records (a window run records from the start of its script), requests only pass on.
TEST(RecordingBackend, NotRecordingOnlyPassesOn) {
  HeadlessBackend inner;
  RecordingBackend recorder(&inner);
  recorder.recording = false;
  bool shotDone = false, shotOk = true;
  MakeRequests(recorder, shotDone, shotOk);
  ExpectRecorded(inner);
  EXPECT_TRUE(shotDone);
  EXPECT_TRUE(recorder.toasts.empty());
  EXPECT_EQ(recorder.vibrations, 0);
  EXPECT_TRUE(recorder.sounds.empty());
  EXPECT_TRUE(recorder.loops.empty());
  EXPECT_TRUE(recorder.screenshotsRequested.empty());
  EXPECT_FALSE(recorder.quitRequested);
}

}  // namespace
}  // namespace pondra

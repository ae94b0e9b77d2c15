#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "extras/share_screen_shot.h"
#include "extras_fixture.h"
#include "frontend/main_screen.h"
#include "platform/console/script_console.h"
#include "temp_folder.h"

namespace pondra {
namespace {

// Binary mode keeps the bytes as written. A file that cannot be opened yields an empty string, so
// a missing picture shows up as a failed comparison.
std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A base class and not a member, because bases are constructed before members and in the order
// they are listed. As a member, the folder would not exist yet when its path is passed to the
// other base's constructor.
struct TempData {
  test::TempFolder folder;
};

// The data folder exists before the world that uses it, and outlives it.
struct ShareFixture : TempData, test::ExtrasFixture {
  ShareScreenShot* share = nullptr;
  // Static because it runs while the base classes are still being constructed, when there is no
  // finished object to call it on.
  static HeadlessFixture::Options WithData(const std::filesystem::path& p) {
    HeadlessFixture::Options o;
    o.dataFolder = p;
    return o;
  }
  ShareFixture() : test::ExtrasFixture(WithData(folder.Path())) {
    share = world().CreateNode("ShareScreenShot")->AddComponent<ShareScreenShot>();
    f.RunFrames(1);
  }
};

TEST(ShareScreenShot, TwoSharesLeaveOneFileHoldingTheSecondPicture) {
  ShareFixture s;
  const std::string path = (s.world().DataFolder() / "GameOverScreenShot" / "DiedScreenShot.png").string();
  EXPECT_EQ(s.share->ScreenShotPath(), path);

  s.f.backend().QueueScreenshotPicture("first picture");
  s.share->takeScreenShotAndShare();
  // The picture is taken during these frames. Queuing the second one before they have run would
  // mix up the two shares.
  s.f.RunFrames(2);
  s.f.backend().QueueScreenshotPicture("second picture");
  s.share->takeScreenShotAndShare();
  s.f.RunFrames(2);

  auto dir = s.world().DataFolder() / "GameOverScreenShot";
  int files = 0;
  // Adds 1 for each regular file, so a leftover from the first share would make the count 2.
  for (auto& entry : std::filesystem::directory_iterator(dir)) files += entry.is_regular_file();
  EXPECT_EQ(files, 1);
  EXPECT_EQ(ReadFile(path), "second picture");

  auto& backend = s.f.backend();
  ASSERT_EQ(backend.shares.size(), 2u);
  // Shares are appended, so the last entry belongs to the second picture.
  const ShareRequest& r = backend.shares.back();
  EXPECT_EQ(r.action, "android.intent.action.SEND");
  EXPECT_EQ(r.stream, "file://" + path);
  EXPECT_EQ(r.text, "Pondra Ludo Download Now " + s.share->playLink);
  EXPECT_EQ(r.subject, "Picture Share");
  EXPECT_EQ(r.type, "image/png");
  // The desktop's share: the text on the clipboard and the picture opened.
  EXPECT_EQ(backend.clipboard, r.text);
  EXPECT_EQ(backend.openedUrls.back(), "file://" + path);
  EXPECT_TRUE(s.world().HasLogLine(path));
}

TEST(ShareScreenShot, TheCaptureTakesTheFrameInWhichTheShareWasAsked) {
  ShareFixture s;
  s.f.backend().QueueScreenshotPicture("picture");
  s.share->takeScreenShotAndShare();
  EXPECT_TRUE(s.f.backend().screenshotsRequested.empty());  // not before the frame is drawn
  s.f.RunFrames(1);
  // One frame is enough for both the capture and the share.
  EXPECT_EQ(s.f.backend().screenshotsRequested.size(), 1u);
  EXPECT_EQ(s.f.backend().shares.size(), 1u);
}

TEST(ShareScreenShot, NoPictureSharesNothingAndKeepsTheEarlierFile) {
  ShareFixture s;
  s.f.backend().QueueScreenshotPicture("earlier picture");
  s.share->takeScreenShotAndShare();
  s.f.RunFrames(2);
  s.share->takeScreenShotAndShare();  // nothing queued: the headless backend has no picture
  s.f.RunFrames(2);
  EXPECT_EQ(s.f.backend().shares.size(), 1u);
  EXPECT_EQ(s.f.backend().toasts.back(), "Could not save the screenshot");
  // The failed second attempt must not truncate or delete the file left by the first.
  EXPECT_EQ(ReadFile(s.share->ScreenShotPath()), "earlier picture");
}

TEST(ShareScreenShot, WithoutADataFolderNothingIsWrittenAnywhere) {
  // The plain fixture is given no data folder, so the share has nowhere to write and stops before
  // a capture is requested.
  test::ExtrasFixture e;
  auto* share = e.world().CreateNode("ShareScreenShot")->AddComponent<ShareScreenShot>();
  e.f.backend().QueueScreenshotPicture("picture");
  share->takeScreenShotAndShare();
  e.f.RunFrames(2);
  EXPECT_TRUE(e.f.backend().screenshotsRequested.empty());
  EXPECT_TRUE(e.f.backend().shares.empty());
  EXPECT_EQ(e.f.backend().toasts.back(), "Could not save the screenshot");
}

TEST(ShareScreenShot, TheConsolesSharepictureIsTheWholeRestOfTheLine) {
  struct Case {
    std::string line, picture;
  };
  // In the last case the quotes are dropped but protect the double space inside them, and the word
  // after the closing quote still belongs to the text.
  const Case cases[] = {
      {"sharepicture PNG", "PNG"},
      {"sharepicture a picture of the board", "a picture of the board"},
      {"sharepicture \"two  spaces\" kept", "two  spaces kept"},
  };
  for (const Case& c : cases) {
    // A new fixture for each case, so that no picture or file is left from the one before.
    ShareFixture s;
    // The console gets the fixture's own backend, so a picture queued by the script is the one the
    // next capture takes.
    ScriptConsole console(s.f, &s.f.backend());
    AddGameConsoleCommands(console);
    std::istringstream script(c.line + "\n");
    std::ostringstream out;
    ASSERT_EQ(console.Run(script, out, "share.script"), 0) << out.str();
    s.share->takeScreenShotAndShare();
    s.f.RunFrames(2);
    EXPECT_EQ(ReadFile(s.share->ScreenShotPath()), c.picture) << c.line;
  }
  ShareFixture s;
  ScriptConsole console(s.f, &s.f.backend());
  AddGameConsoleCommands(console);
  std::istringstream script("sharepicture\n");
  std::ostringstream out;
  // Without a text the command is an error: the run returns 2, where the scripts above return 0,
  // and the output names the missing argument.
  EXPECT_EQ(console.Run(script, out, "share.script"), 2);
  EXPECT_NE(out.str().find("sharepicture wants TEXT"), std::string::npos) << out.str();
}

TEST(ShareScreenShot, TheStoreLinkIsTheMainMenusWhenThereIsOne) {
  ShareFixture s;
  auto* menu = s.world().CreateNode("Canvas")->AddComponent<MainScreen>();
  // A link different from the usual one shows that the text is built from the menu's current
  // value.
  menu->playLink = "https://pondra.example/other";
  EXPECT_EQ(s.share->ShareText(), "Pondra Ludo Download Now https://pondra.example/other");
}

}  // namespace
}  // namespace pondra

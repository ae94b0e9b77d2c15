#include <SDL_image.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "platform/core/component.h"
#include "window_fixture.h"

namespace pondra::test {
namespace {

// Makes a fresh folder with a random number in its name and returns a path inside it. Neither the
// file nor folders within name are created.
std::filesystem::path TempPath(const std::string& name) {
  std::random_device rd;
  auto dir = std::filesystem::temp_directory_path() / ("pondra-sdl-" + std::to_string(rd()));
  std::filesystem::create_directories(dir);
  return dir / name;
}

// Takes a screenshot at the end of the frame it is asked in, as the share button does.
class Shooter : public Component {
 public:
  void Shoot(std::string path) { StartRoutine(Run(std::move(path))); }
  std::vector<bool> results;

 private:
  // Takes path by value so that the coroutine keeps its own copy: it resumes after Shoot has
  // returned. The callback uses this, so the component has to live until the result arrives.
  Routine Run(std::string path) {
    co_await WaitForEndOfFrame();
    GetWorld().Platform().CaptureScreenshot(path, [this](bool ok) { results.push_back(ok); });
  }
};

class WindowServices : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    if (HasFatalFailure()) return;
    Open("Test/Scene");
    World::Scope scope(*world);
    shooter = world->CreateNode("Shooter")->AddComponent<Shooter>();
    Frames(2);
  }
  // Reads the colour at a canvas point from a saved picture, which must have the size of the
  // current view for the mapping to hold. width is set only when the file loads.
  Color PngPixel(const std::filesystem::path& file, Vec2 canvas, int& width) {
    SDL_Surface* loaded = IMG_Load(file.c_str());
    EXPECT_TRUE(loaded) << IMG_GetError();
    if (!loaded) return {};
    // Four bytes per pixel in the order red, green, blue, alpha, whatever the file used, so the
    // indexing below holds.
    SDL_Surface* s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    width = s->w;
    Vec2 p = window->View().CanvasToPicture(canvas);
    // Rows are stepped by pitch, as they may be padded. Canvas (-250, -250) maps to (82.5, 667.5),
    // so this reads row 667, byte 328.
    const auto* px = static_cast<const std::uint8_t*>(s->pixels) + static_cast<int>(p.y) * s->pitch + static_cast<int>(p.x) * 4;
    Color c{px[0], px[1], px[2], px[3]};
    SDL_FreeSurface(s);
    return c;
  }
  Shooter* shooter = nullptr;
};

TEST_F(WindowServices, ScreenshotsWriteTheDrawnFrameAndTheLastOneWins) {
  auto file = TempPath("GameOverScreenShot/DiedScreenShot.png");  // its folder does not exist yet
  std::filesystem::remove_all(file.parent_path());
  Node* over = At("Scene/Over");
  for (Color colour : {Color{255, 0, 0, 255}, Color{0, 0, 255, 255}}) {
    over->image->color = colour;
    {
      World::Scope scope(*world);
      shooter->Shoot(file.string());
    }
    Frames();
  }
  EXPECT_EQ(shooter->results, (std::vector<bool>{true, true}));
  int width = 0;
  Color c = PngPixel(file, {-250, -250}, width);
  EXPECT_EQ(width, window->View().width);
  EXPECT_LT(ColorDistance(c, {0, 0, 255, 255}), 10);                                         // the second picture
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()), {}), 1);  // no leftovers
  std::filesystem::remove_all(file.parent_path().parent_path());
}

TEST_F(WindowServices, AScreenshotThatCannotBeWrittenReportsFailure) {
  auto blocker = TempPath("not-a-folder");
  // An ordinary file where the path needs a folder, so the picture cannot be created below it.
  std::ofstream(blocker) << "x";
  {
    World::Scope scope(*world);
    shooter->Shoot((blocker / "shot.png").string());
  }
  Frames();
  EXPECT_EQ(shooter->results, std::vector<bool>{false});
  EXPECT_TRUE(world->HasLogLine("screenshot"));
  std::filesystem::remove_all(blocker.parent_path());
}

TEST_F(WindowServices, ScriptScreenshotWritesWhatIsOnScreen) {
  auto file = TempPath("console.png");
  std::string message;
  ASSERT_TRUE(driver->Screenshot(file.string(), message)) << message;
  int width = 0;
  EXPECT_LT(ColorDistance(PngPixel(file, {-250, -250}, width), {255, 0, 0, 255}), 10);
  EXPECT_EQ(width, window->View().width);
  std::filesystem::remove_all(file.parent_path());
}

TEST_F(WindowServices, ClipboardAndScreenAwakeReachTheDesktop) {
  window->SetClipboardText("4821937");
  char* text = SDL_GetClipboardText();
  EXPECT_STREQ(text, "4821937");
  // SDL hands the caller its own copy of the text, to be released with SDL_free.
  SDL_free(text);
  window->KeepScreenAwake(true);
  EXPECT_FALSE(SDL_IsScreenSaverEnabled());
  window->KeepScreenAwake(false);
  EXPECT_TRUE(SDL_IsScreenSaverEnabled());
}

TEST(OpenableUrl, OnlyWebAndMailAddressesGoToTheBrowser) {
  struct Case {
    const char* url;
    bool open;
  };
  // The scheme matches in either case, but needs something after it, and a space or line break
  // rejects the whole address.
  const Case cases[] = {
      {"https://play.example/store/apps/details?id=pondra", true},
      {"HTTP://example.org", true},
      {"mailto:help@example.org", true},
      {"https://", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"https://example.org/a b", false},
      {"https://example.org/\n--flag", false},
      {"-h", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsOpenableUrl(c.url), c.open) << c.url;
}

TEST(OpenableUrl, APictureTheGameSavedOpensButNoOtherFile) {
  auto picture = TempPath("Shot.png");
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // check. Its content is no real image: the name decides.
  std::ofstream(picture) << "png";
  auto text = TempPath("notes.txt");
  std::ofstream(text) << "text";
  EXPECT_TRUE(IsOpenableUrl("file://" + picture.string()));
  EXPECT_FALSE(IsOpenableUrl("file://" + text.string()));
  EXPECT_FALSE(IsOpenableUrl("file://" + picture.parent_path().string() + "/Missing.png"));
  EXPECT_FALSE(IsOpenableUrl("file://" + picture.parent_path().string()));
}

}  // namespace
}  // namespace pondra::test

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/core/assets_folder.h"
#include "platform/core/bounded_json.h"
#include "platform/core/component_settings.h"
#include "test_helpers.h"

namespace pondra {
namespace {

// Records, in Awake, whether the whole template was already built around it.
struct TestProbe : Component {
  std::string label;
  bool sawChildInAwake = false;
  void Configure(const nlohmann::json& params) override { ReadSetting(params, "label", label); }
  // The path is relative to the probe's own node, so the lookup succeeds only if the grandchild
  // YES already exists when Awake runs.
  void Awake() override { sawChildInAwake = GetNode().Find("Content/YES") != nullptr; }
};

class Templates : public ::testing::Test {
 protected:
  void SetUp() override { ComponentRegistry::Global().Register<TestProbe>("TestProbe"); }
  HeadlessFixture::Options Options() {
    HeadlessFixture::Options o;
    return o;
  }
  std::unique_ptr<World> MakeWorld(const std::filesystem::path& templates = PONDRA_TEST_TEMPLATES) {
    WorldConfig config;
    config.templatesFolder = templates;
    return std::make_unique<World>(config, backend);
  }
  HeadlessBackend backend;
};

TEST_F(Templates, BuildsNodesLooksAndComponentsBeforeAwake) {
  auto world = MakeWorld();
  World::Scope scope(*world);
  // The third argument becomes the root's name, which is why the paths below start with
  // "Confirmation" and not with the template's name.
  Node* dialog = world->Instantiate("Test/Dialog", nullptr, "Confirmation");
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->Name(), "Confirmation");
  EXPECT_EQ(dialog->drawLayer, 5);
  EXPECT_EQ(dialog->image->picture, "panel");
  EXPECT_TRUE(dialog->image->raycastTarget);
  auto* probe = dialog->GetComponent<TestProbe>();
  ASSERT_NE(probe, nullptr);
  EXPECT_EQ(probe->label, "dialog");
  EXPECT_TRUE(probe->sawChildInAwake);
  Node* no = world->Find("Confirmation/Content/NO");
  ASSERT_NE(no, nullptr);
  EXPECT_FALSE(no->button->interactable);
  EXPECT_EQ(no->text->text, "No");
  EXPECT_EQ(world->Find("Confirmation/Content/YES")->anchoredPosition, (Vec3{-80, -100, 0}));
  EXPECT_EQ(world->Find("Confirmation/Content/Field")->inputField->characterLimit, 8);

  Node* holder = world->Instantiate("Test/WithInclude");
  ASSERT_NE(holder, nullptr);
  Node* inner = holder->Find("Inner");
  ASSERT_NE(inner, nullptr);
  // Inner must have both a position of its own and the whole included subtree, down to
  // Content/YES.
  EXPECT_EQ(inner->anchoredPosition, (Vec3{10, 20, 0}));
  EXPECT_NE(inner->Find("Content/YES"), nullptr);
}

TEST_F(Templates, BadTemplatesAreReportedWithTheirPathAndYieldNothing) {
  auto world = MakeWorld();
  World::Scope scope(*world);
  struct Case {
    const char* path;
    const char* message;
  };
  for (auto c : {Case{"Test/Missing", "'Test/Missing' not found"}, Case{"Test/Broken", "line 4: malformed JSON"},
                 Case{"Test/UnknownComponent", "unknown component type 'NoSuchThing'"}, Case{"Test/BadLooks", "colour"},
                 Case{"../Test/Dialog", "not a resource path"}}) {
    EXPECT_EQ(world->Instantiate(c.path), nullptr) << c.path;
    EXPECT_TRUE(world->HasLogLine(c.message)) << c.path;
    // A second request must fail too: a template that failed once may not be handed out later as
    // if it had loaded.
    EXPECT_EQ(world->Instantiate(c.path), nullptr) << "asked twice: " << c.path;
  }
  // A template that fails part of the way, as with the unknown component, may not leave half-built
  // nodes in the scene.
  EXPECT_TRUE(world->SceneRoot().Children().empty());
}

// A component setting of the wrong type is the template's error, reported with the key.
TEST_F(Templates, ASettingOfTheWrongTypeIsReportedByItsKey) {
  auto world = MakeWorld();
  World::Scope scope(*world);
  EXPECT_EQ(world->Instantiate("Test/BadSetting"), nullptr);
  EXPECT_TRUE(world->HasLogLine("'Test/BadSetting'"));
  EXPECT_TRUE(world->HasLogLine("setting 'label'"));
}

TEST_F(Templates, SceneLoadsOnALaterFrameAndKeepsPersistentObjects) {
  auto world = MakeWorld();
  World::Scope scope(*world);
  int loadedCalls = 0;
  // Scenes are numbered in the order they are added: this one is 0, the next is 1.
  world->Scenes().AddScene({"Splash Screen", "Test/WithInclude", [&](World&) { ++loadedCalls; }});
  world->Scenes().AddScene({"Game Screen", "Test/Dialog", {}});
  auto first = world->Scenes().LoadSceneAsync(0);
  // The request alone switches nothing; the name stays empty until the Tick below.
  EXPECT_EQ(world->Scenes().ActiveSceneName(), "");
  world->Tick(0.016);
  EXPECT_TRUE(first->isDone);
  EXPECT_EQ(loadedCalls, 1);
  ASSERT_NE(world->Find("Inner"), nullptr);  // the scene file's children are the scene's objects
  Node* keep = world->CreateNode("Manager");
  world->DontDestroyOnLoad(keep);

  auto second = world->Scenes().LoadSceneAsync("Game Screen");
  int frames = 0;
  // The limit of 10 keeps a load that never finishes from hanging the test; the expected count is
  // exactly 1.
  while (!second->isDone && frames < 10) {
    world->Tick(0.016);
    ++frames;
  }
  EXPECT_EQ(frames, 1);
  EXPECT_EQ(world->Scenes().ActiveSceneName(), "Game Screen");
  EXPECT_EQ(world->Scenes().ActiveSceneIndex(), 1);
  EXPECT_EQ(world->Find("Inner"), nullptr);
  EXPECT_NE(world->Find("Content/YES"), nullptr);
  // Compares pointers, so a new node that merely has the same name would not pass.
  EXPECT_EQ(world->Find("Manager"), keep);
  // With two scenes added, index 7 is out of range and gives no load handle.
  EXPECT_EQ(world->Scenes().LoadSceneAsync(7), nullptr);
}

// A chain of `levels` nodes, each the only child of the one before.
std::string NestedNodes(int levels) {
  std::string text;
  for (int i = 0; i < levels; ++i) text += "{\"name\": \"N\", \"children\": [";
  text += "{\"name\": \"Leaf\"}";
  for (int i = 0; i < levels; ++i) text += "]}";
  return text;
}

TEST_F(Templates, NestingIsBoundedWithAClearError) {
  test::TempFolder dir;
  auto write = [&](const std::string& path, const std::string& text) {
    std::filesystem::create_directories((dir.Path() / path).parent_path());
    std::ofstream(dir.Path() / (path + ".json")) << text;
  };
  // Each node level is two levels of JSON (the node and its "children"); the limit is 100.
  write("Deep/Deepest", NestedNodes(kMaxJsonNesting / 2 - 1));
  write("Deep/TooDeep", "{\"name\": \"Top\",\n \"children\": [" + NestedNodes(40000) + "]}");
  write("Deep/Loop", "{\"template\": \"Deep/Loop\"}");
  auto world = MakeWorld(dir.Path());
  World::Scope scope(*world);

  Node* deepest = world->Instantiate("Deep/Deepest");
  ASSERT_NE(deepest, nullptr);
  int depth = 0;
  for (Node* n = deepest; !n->Children().empty(); n = n->Children().front().get()) ++depth;
  EXPECT_EQ(depth, kMaxJsonNesting / 2 - 1);

  EXPECT_EQ(world->Instantiate("Deep/TooDeep"), nullptr);
  EXPECT_TRUE(world->HasLogLine("template 'Deep/TooDeep' (" + (dir.Path() / "Deep/TooDeep.json").string() +
                                ") line 2: nested deeper than 100 levels"));
  EXPECT_EQ(world->Instantiate("Deep/Loop"), nullptr);
  EXPECT_TRUE(world->HasLogLine("templates include each other too deeply"));
}

TEST(AssetsFolder, TheFirstPlaceWithTemplatesWins) {
  test::TempFolder dir;
  auto withTemplates = [&](const std::string& folder) {
    std::filesystem::create_directories(dir.Path() / folder / "templates");
    return dir.Path() / folder;
  };
  auto next = withTemplates("copy/assets");                      // beside the program
  auto under = withTemplates("moved/share/pondra-ludo/assets");  // under the program's prefix
  auto installed = withTemplates("prefix/share/pondra-ludo/assets");
  auto source = withTemplates("source/assets");
  struct Case {
    std::string overrideDir;
    std::filesystem::path program;
    std::filesystem::path want;
  };
  for (const auto& c : std::vector<Case>{
           {"", dir.Path() / "copy/pondra-ludo", next},
           {"", dir.Path() / "moved/bin/pondra-ludo", under},
           {"", dir.Path() / "elsewhere/bin/pondra-ludo", installed},
           {"/any/folder", dir.Path() / "copy/pondra-ludo", "/any/folder"},  // the override is taken as given
       }) {
    AssetsSearch search{c.overrideDir, c.program, installed, source};
    EXPECT_EQ(FindAssetsFolder(search), c.want) << c.program;
  }
  EXPECT_EQ(FindAssetsFolder({"", dir.Path() / "elsewhere/bin/pondra-ludo", dir.Path() / "none", source}), source);
  EXPECT_EQ(FindAssetsFolder({"", dir.Path() / "elsewhere/bin/pondra-ludo", "", ""}), std::filesystem::path());
}

}  // namespace
}  // namespace pondra

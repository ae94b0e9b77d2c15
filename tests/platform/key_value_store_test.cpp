#include <gtest/gtest.h>

#include <fstream>

#include "platform/core/key_value_store.h"
#include "test_helpers.h"

namespace pondra {
namespace {

std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(KeyValueStore, ValuesSurviveARestartOfTheGame) {
  test::TempFolder dir;
  {
    HeadlessFixture::Options o;
    o.dataFolder = dir.Path();
    HeadlessFixture f(o);
    f.world().Store().SetInt("Music", 1);
    f.world().Store().SetString("Login", "Guest");
    f.RunFrames(1);  // saved at the end of the frame
  }
  HeadlessFixture::Options o;
  o.dataFolder = dir.Path();
  HeadlessFixture f(o);
  auto& store = f.world().Store();
  EXPECT_EQ(store.GetInt("Music", 0), 1);
  EXPECT_EQ(store.GetString("Login"), "Guest");
  EXPECT_EQ(store.GetInt("Sound", 1), 1);       // default when absent
  EXPECT_EQ(store.GetInt("Login", 7), 7);       // a string is not an int
  EXPECT_FALSE(std::filesystem::exists(dir.Path() / "settings.json.tmp"));
}

TEST(KeyValueStore, DamagedFileReadsAsDefaultsAndIsKept) {
  test::TempFolder dir;
  auto file = dir.Path() / "settings.json";
  for (std::string damaged : {std::string("{\"Music\": 1,"), std::string("[1,2]"), std::string("\x01\x02garbage", 9)}) {
    { std::ofstream(file, std::ios::trunc) << damaged; }
    HeadlessFixture::Options o;
    o.dataFolder = dir.Path();
    HeadlessFixture f(o);
    EXPECT_EQ(f.world().Store().GetInt("Music", 0), 0);
    EXPECT_EQ(ReadFile(dir.Path() / "settings.json.damaged"), damaged);
    EXPECT_TRUE(f.world().HasLogLine("is damaged"));
    // New values are written to a fresh file; the damaged copy stays untouched.
    f.world().Store().SetInt("Sound", 0);
    f.RunFrames(1);
    KeyValueStore reread(file);
    EXPECT_EQ(reread.GetInt("Sound", 1), 0);
    EXPECT_EQ(ReadFile(dir.Path() / "settings.json.damaged"), damaged);
  }
}

TEST(KeyValueStore, OnlyChangesAreWritten) {
  test::TempFolder dir;
  KeyValueStore store(dir.Path() / "settings.json");
  store.SetInt("Vibration", 0);
  EXPECT_TRUE(store.Dirty());
  EXPECT_TRUE(store.Save());
  store.SetInt("Vibration", 0);
  EXPECT_FALSE(store.Dirty());
  store.DeleteKey("Vibration");
  EXPECT_TRUE(store.Save());
  EXPECT_FALSE(KeyValueStore(dir.Path() / "settings.json").HasKey("Vibration"));
}

}  // namespace
}  // namespace pondra

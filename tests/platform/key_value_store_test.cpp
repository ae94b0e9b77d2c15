#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/core/atomic_file.h"
#include "platform/core/data_folder.h"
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
  EXPECT_EQ(store.GetInt("Sound", 1), 1);  // default when absent
  EXPECT_EQ(store.GetInt("Login", 7), 7);  // a string is not an int
  EXPECT_FALSE(std::filesystem::exists(dir.Path() / "settings.json.tmp"));
}

std::filesystem::perms Mode(const std::filesystem::path& p) { return std::filesystem::status(p).permissions(); }

TEST(KeyValueStore, TheFileOfTheTokensIsTheOwnersAloneWhetherNewOrWrittenBefore) {
  using std::filesystem::perms;
  const perms ownerOnly = perms::owner_read | perms::owner_write;
  const perms usual = ownerOnly | perms::group_read | perms::others_read;
  const struct {
    const char* what;
    bool existing;   // a settings file an older game wrote, readable by all
    bool staleTemp;  // and a temporary file a crash left, writable by all
  } cases[] = {
      {"a new file", false, false}, {"an existing file", true, false}, {"an existing file and a stale temp", true, true}};
  for (const auto& c : cases) {
    test::TempFolder dir;
    const auto file = dir.Path() / "settings.json";
    if (c.existing) {
      std::ofstream(file) << R"({"GuestToken": "t0"})";
      std::filesystem::permissions(file, usual);
    }
    if (c.staleTemp) {
      std::ofstream(dir.Path() / "settings.json.tmp") << "{";
      std::filesystem::permissions(dir.Path() / "settings.json.tmp", perms::all);
    }
    KeyValueStore store(file);
    if (c.existing) {
      EXPECT_EQ(Mode(file), ownerOnly) << c.what << ": made private when read, before any save";
    }
    store.SetString("GuestToken", "t1");
    ASSERT_TRUE(store.Save()) << c.what;
    EXPECT_EQ(Mode(file), ownerOnly) << c.what;
    EXPECT_EQ(KeyValueStore(file).GetString("GuestToken"), "t1") << c.what;
  }
}

TEST(AtomicFile, AReplacedFileKeepsItsModeAndAPrivateOneNeverHasMore) {
  using std::filesystem::perms;
  test::TempFolder dir;
  const auto file = dir.Path() / "kept.json";
  ASSERT_TRUE(WriteFileAtomically(file, "1"));
  std::filesystem::permissions(file, perms::owner_read | perms::owner_write | perms::group_read);
  ASSERT_TRUE(WriteFileAtomically(file, "2"));
  EXPECT_EQ(Mode(file), perms::owner_read | perms::owner_write | perms::group_read);
  std::filesystem::permissions(file, perms::all);
  ASSERT_TRUE(WriteFileAtomically(file, "3", nullptr, FileAccess::OwnerOnly));
  EXPECT_EQ(Mode(file), perms::owner_read | perms::owner_write);
  EXPECT_EQ(ReadFile(file), "3");
}

TEST(KeyValueStore, DamagedFileReadsAsDefaultsAndEveryDamagedCopyIsKept) {
  test::TempFolder dir;
  auto file = dir.Path() / "settings.json";
  std::string tooDeep = "{\"Music\": " + std::string(100000, '[') + std::string(100000, ']') + "}";
  struct Case {
    std::string text;
    std::string copy;  // the name it is kept under: earlier copies are never replaced
  };
  std::vector<Case> cases = {{"{\"Music\": 1,", "settings.json.damaged"},
                             {"[1,2]", "settings.json.damaged.2"},
                             {std::string("\x01\x02garbage", 9), "settings.json.damaged.3"},
                             {tooDeep, "settings.json.damaged.4"}};
  for (auto& c : cases) {
    { std::ofstream(file, std::ios::trunc) << c.text; }
    HeadlessFixture::Options o;
    o.dataFolder = dir.Path();
    HeadlessFixture f(o);
    EXPECT_EQ(f.world().Store().GetInt("Music", 0), 0) << c.copy;
    EXPECT_TRUE(f.world().HasLogLine("is damaged")) << c.copy;
    EXPECT_TRUE(f.world().HasLogLine(c.copy)) << c.copy;
    // New values are written to a fresh file; the damaged copies stay untouched.
    f.world().Store().SetInt("Sound", 0);
    f.RunFrames(1);
    KeyValueStore reread(file);
    EXPECT_EQ(reread.GetInt("Sound", 1), 0) << c.copy;
    for (auto& earlier : cases) {
      EXPECT_EQ(ReadFile(dir.Path() / earlier.copy), earlier.text) << earlier.copy;
      if (&earlier == &c) break;
    }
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

TEST(KeyValueStore, KeepsValuesOfEveryTypeAndRefusesIntsBeyondRange) {
  test::TempFolder dir;
  auto file = dir.Path() / "settings.json";
  const auto original = nlohmann::json::parse(R"({
    "Music": 1, "Login": "Guest", "Max": 2147483647, "Min": -2147483648,
    "Wrapped": 4294967297, "Big": 99999999999, "Low": -2147483649, "Huge": 18446744073709551615,
    "Volume": 0.5, "Agreed": true, "Nothing": null, "List": [1, "two", [3.25]], "Nested": {"a": {"b": false}}})");
  { std::ofstream(file) << original.dump(); }
  HeadlessFixture::Options o;
  o.dataFolder = dir.Path();
  {
    HeadlessFixture f(o);
    auto& store = f.world().Store();
    struct Case {
      const char* key;
      int read;     // GetInt(key, 7)
      bool warned;  // an integer beyond an int's range is refused with a warning, never wrapped
    };
    for (auto c : {Case{"Music", 1, false}, Case{"Max", INT_MAX, false}, Case{"Min", INT_MIN, false}, Case{"Wrapped", 7, true},
                   Case{"Big", 7, true}, Case{"Low", 7, true}, Case{"Huge", 7, true}, Case{"Volume", 7, false},
                   Case{"Agreed", 7, false}, Case{"Login", 7, false}}) {
      EXPECT_EQ(store.GetInt(c.key, 7), c.read) << c.key;
      EXPECT_EQ(f.world().HasLogLine(std::string("'") + c.key + "' holds"), c.warned) << c.key;
    }
    store.SetInt("Sound", 0);
    f.RunFrames(1);
  }
  // The save wrote back every value as it was read, of whatever type.
  auto want = original;
  want["Sound"] = 0;
  EXPECT_EQ(nlohmann::json::parse(ReadFile(file)), want);
}

TEST(KeyValueStore, AFileThatCannotBeWrittenIsToldOnceAndTriedAgainAtTheNextChange) {
  test::TempFolder dir;
  // A folder in the temporary file's place makes every write fail, whoever runs the test.
  auto blocker = dir.Path() / "settings.json.tmp";
  std::filesystem::create_directories(blocker);
  HeadlessFixture::Options o;
  o.dataFolder = dir.Path();
  HeadlessFixture f(o);
  auto& store = f.world().Store();
  auto writeErrors = [&] {
    auto& logs = f.world().Logs();
    return std::count_if(logs.begin(), logs.end(), [](const LogEntry& e) {
      return e.level == LogLevel::Error && e.text.find("cannot write settings file") != std::string::npos;
    });
  };
  store.SetInt("Music", 1);
  f.RunFrames(3);
  EXPECT_EQ(f.backend().toasts, std::vector<std::string>{World::kSettingsUnsavedToast});
  EXPECT_EQ(writeErrors(), 1);  // not tried again at every frame
  EXPECT_TRUE(store.Dirty());
  store.SetInt("Vibration", 1);
  f.RunFrames(3);
  EXPECT_EQ(writeErrors(), 2);
  EXPECT_EQ(f.backend().toasts.size(), 1u);  // the player is told once

  std::filesystem::remove(blocker);
  store.SetInt("Sound", 0);
  f.RunFrames(1);
  EXPECT_FALSE(store.Dirty());
  EXPECT_TRUE(f.world().HasLogLine("written again"));
  KeyValueStore reread(dir.Path() / "settings.json");
  EXPECT_EQ(reread.GetInt("Music"), 1);  // nothing changed while the file could not be written is lost
  EXPECT_EQ(reread.GetInt("Vibration"), 1);
  EXPECT_EQ(reread.GetInt("Sound", 1), 0);
}

TEST(DataFolder, DeviceIdIsKeptAndStaysTheSameWhereItCannotBeWritten) {
  std::error_code ec;
  if (!std::filesystem::exists("/etc/machine-id", ec) && !std::filesystem::exists("/var/lib/dbus/machine-id", ec))
    GTEST_SKIP() << "this machine has no machine id to derive a device id from";
  test::TempFolder dir;
  std::string kept = LoadOrCreateDeviceId(dir.Path());
  EXPECT_EQ(kept.size(), 32u);
  EXPECT_EQ(kept.find_first_not_of("0123456789abcdef"), std::string::npos) << kept;
  EXPECT_EQ(ReadFile(dir.Path() / "device-id"), kept + "\n");
  EXPECT_EQ(LoadOrCreateDeviceId(dir.Path()), kept);

  test::TempFolder blocked;
  std::filesystem::create_directories(blocked.Path() / "device-id");  // the id cannot be kept
  std::string first = LoadOrCreateDeviceId(blocked.Path());
  EXPECT_EQ(LoadOrCreateDeviceId(blocked.Path()), first);  // the player keeps one identity
  EXPECT_NE(first, kept);                                  // and another folder has its own
}

}  // namespace
}  // namespace pondra

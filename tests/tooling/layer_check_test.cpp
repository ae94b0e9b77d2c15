// The layers, checked from the includes: every quoted #include of src/, wire/ and server/ is
// resolved as the compiler resolves it (the including file's folder, then the include folders
// of the libraries its library links) and must land in a library that its library links. The
// table below is the graph of docs/architecture.md; the build's include folders enforce the same
// for the files it compiles, and this check also covers headers no file of their own library
// includes, and a link added in CMake that the graph does not have.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Library {
  std::string name;
  std::string folder;                                   // its sources, from the repository root
  std::vector<std::pair<std::string, std::string>> as;  // include spelling prefix -> folder
  std::vector<std::string> links;                       // the libraries it links (directly)
  bool game = false;                                    // no SDL, Boost or sockets
};

const std::vector<Library>& Libraries() {
  static const std::vector<Library> libraries = {
      {"platform_core", "src/platform/core", {{"platform/core/", "src/platform/core"}}, {}, true},
      {"platform_console", "src/platform/console", {{"platform/console/", "src/platform/console"}}, {"platform_core"}, true},
      {"platform_headless",
       "src/platform/headless",
       {{"platform/headless/", "src/platform/headless"}},
       {"platform_console"},
       true},
      {"platform_sdl", "src/platform/sdl", {{"platform/sdl/", "src/platform/sdl"}}, {"platform_core", "platform_console"}},
      {"net", "src/platform/net", {{"platform/net/", "src/platform/net"}, {"", "src/platform/net"}}, {"wire"}},
      {"wire", "wire", {{"wire/", "wire"}}, {}},
      {"accounts", "src/accounts", {{"accounts/", "src/accounts"}}, {"platform_core", "net"}, true},
      {"match", "src/match", {{"match/", "src/match"}}, {"platform_core"}, true},
      {"computer", "src/computer", {{"computer/", "src/computer"}}, {"match"}, true},
      {"board_ui", "src/board_ui", {{"board_ui/", "src/board_ui"}}, {"match"}, true},
      {"online", "src/online", {{"online/", "src/online"}}, {"match", "accounts", "platform_core", "net"}, true},
      {"frontend", "src/frontend", {{"frontend/", "src/frontend"}}, {"match", "accounts", "online", "net"}, true},
      {"extras", "src/extras", {{"extras/", "src/extras"}}, {"frontend", "accounts"}, true},
      {"results", "src/results", {{"results/", "src/results"}}, {"board_ui", "extras", "frontend", "accounts", "online"}, true},
      {"app",
       "src/app",
       {{"app/", "src/app"}},
       {"platform_headless", "platform_sdl", "match", "computer", "board_ui", "online", "frontend", "extras", "results",
        "accounts", "net", "server"}},
      {"server", "server", {{"", "server"}}, {"wire"}},
  };
  return libraries;
}

const Library* ByName(const std::string& name) {
  for (auto& lib : Libraries())
    if (lib.name == name) return &lib;
  return nullptr;
}

// The library whose folder holds `relative` (the longest folder that does).
const Library* Owner(const std::string& relative) {
  const Library* best = nullptr;
  for (auto& lib : Libraries())
    if (relative.rfind(lib.folder + "/", 0) == 0 && (!best || lib.folder.size() > best->folder.size())) best = &lib;
  return best;
}

// The library and every library it reaches through its links.
std::set<std::string> Reach(const std::string& name) {
  std::set<std::string> seen;
  std::vector<std::string> todo{name};
  while (!todo.empty()) {
    std::string next = todo.back();
    todo.pop_back();
    if (!seen.insert(next).second) continue;
    if (const Library* lib = ByName(next))
      for (auto& link : lib->links) todo.push_back(link);
  }
  return seen;
}

struct Include {
  std::string spelled;
  bool quoted;
};

std::vector<Include> IncludesOf(const std::string& text) {
  static const std::regex line(R"(^\s*#\s*include\s*([<"])([^">]+)[">])");
  std::vector<Include> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) {
    if (l.find("include") == std::string::npos) continue;
    std::smatch m;
    if (std::regex_search(l, m, line)) out.push_back({m[2], m[1] == "\""});
  }
  return out;
}

std::string Relative(const fs::path& root, const fs::path& file) {
  return fs::weakly_canonical(file).lexically_relative(fs::weakly_canonical(root)).generic_string();
}

// What is wrong with the includes of `relative` (a file of the tree at `root`, its text given).
std::vector<std::string> CheckFile(const fs::path& root, const std::string& relative, const std::string& text) {
  std::vector<std::string> faults;
  const Library* lib = Owner(relative);
  if (!lib) return faults;
  std::set<std::string> reach = Reach(lib->name);
  for (const Include& inc : IncludesOf(text)) {
    std::string where = relative + ": #include " + (inc.quoted ? "\"" + inc.spelled + "\"" : "<" + inc.spelled + ">");
    if (!inc.quoted) {
      bool outside =
          inc.spelled.rfind("SDL", 0) == 0 || inc.spelled.rfind("boost/", 0) == 0 || inc.spelled.rfind("sys/socket", 0) == 0;
      if (lib->game && outside) faults.push_back(where + ": a game or engine-core folder includes SDL, Boost or sockets");
      continue;
    }
    // As the compiler does: the including file's own folder first, then the include folders.
    std::optional<std::string> found;
    fs::path local = (root / relative).parent_path() / inc.spelled;
    if (fs::exists(local)) found = Relative(root, local);
    const Library* elsewhere = nullptr;
    for (auto& other : Libraries()) {
      if (found) break;
      for (auto& [prefix, folder] : other.as) {
        if (inc.spelled.rfind(prefix, 0) != 0) continue;
        fs::path candidate = root / folder / inc.spelled.substr(prefix.size());
        if (!fs::exists(candidate)) continue;
        if (reach.count(other.name)) {
          found = Relative(root, candidate);
          break;
        }
        if (!elsewhere) elsewhere = &other;
      }
    }
    if (!found) {
      faults.push_back(where + (elsewhere ? ": it belongs to " + elsewhere->name + ", which " + lib->name + " does not link"
                                          : ": no library that " + lib->name + " links holds it"));
      continue;
    }
    const Library* owner = Owner(*found);
    if (!owner || !reach.count(owner->name))
      faults.push_back(where + ": it is " + *found + (owner ? " of " + owner->name : "") + ", which " + lib->name +
                       " does not link");
  }
  return faults;
}

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every fault of the tree at `root`.
std::vector<std::string> CheckTree(const fs::path& root) {
  std::vector<std::string> faults;
  for (const char* top : {"src", "wire", "server"}) {
    for (auto& entry : fs::recursive_directory_iterator(root / top)) {
      auto ext = entry.path().extension();
      if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
      for (auto& f : CheckFile(root, Relative(root, entry.path()), ReadAll(entry.path()))) faults.push_back(f);
    }
  }
  return faults;
}

const fs::path kRoot = PONDRA_SOURCE_DIR;

TEST(Layers, EveryIncludeLandsInALibraryItsLibraryLinks) {
  std::vector<std::string> faults = CheckTree(kRoot);
  std::string all;
  for (auto& f : faults) all += f + "\n";
  EXPECT_TRUE(faults.empty()) << all;
}

TEST(Layers, APlantedWrongIncludeIsFound) {
  struct Case {
    const char* file;
    const char* text;
    bool fault;
  };
  const Case cases[] = {
      {"src/match/planted.cpp", "#include \"frontend/main_screen.h\"\n", true},       // upward
      {"src/board_ui/planted.h", "#include \"computer/boat_perfomance.h\"\n", true},  // a sibling
      {"src/platform/core/planted.cpp", "#include \"match/gameplay.h\"\n", true},     // the engine into the game
      {"src/match/planted.cpp", "#include \"../frontend/main_screen.h\"\n", true},    // by the folder next door
      {"wire/planted.cpp", "#include \"platform/core/log.h\"\n", true},
      {"src/online/planted.cpp", "#include \"transport/mailbox.h\"\n", true},  // the server's code
      {"src/match/planted.cpp", "#include \"match/nothing_here.h\"\n", true},
      {"src/match/planted.cpp", "#include <SDL.h>\n", true},
      {"src/frontend/planted.cpp", "#include \"match/gameplay.h\"\n#include \"platform/net/rest_client.h\"\n", false},
      {"src/results/planted.cpp", "  #  include \"board_ui/help_indicator.h\"  // a result screen's hint\n", false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + ": " + c.text);
    std::vector<std::string> faults = CheckFile(kRoot, c.file, c.text);
    ASSERT_EQ(faults.size(), c.fault ? 1u : 0u);
    if (c.fault) {
      EXPECT_EQ(faults[0].rfind(c.file, 0), 0u) << faults[0];
    }
  }
}

}  // namespace

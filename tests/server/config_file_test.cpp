// pondra-server's configuration file, with the real program: a good file is applied, the command
// line wins over it, every default it prints is accepted back, and each kind of mistake stops the
// start with the file, the line, the key and the reason, and the exit code the same mistake on
// the command line gets.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>

#include "net_loop.h"
#include "raw_http.h"
#include "server_process.h"
#include "temp_folder.h"

namespace pondra::testing {
namespace {

std::string Get(int port, const std::string& path) {
  return RawHttpExchange(static_cast<uint16_t>(port), "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n",
                         std::chrono::seconds(10));
}

std::filesystem::path WriteFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path) << text;
  return path;
}

// The exit code of pondra-server run with `args` on its own (it must stop by itself), and what it said.
int RunToExit(const std::filesystem::path& dir, const std::vector<std::string>& args, std::string* output) {
  net::NetLoop loop;
  NodeProcess node(dir, args);
  const int code = node.WaitExit(loop);
  *output = node.Output();
  return code;
}

TEST(ConfigFileTest, SettingsFromTheFileApplyAndTheCommandLineWins) {
  test::TempFolder dir;
  const auto db = dir.Path() / "from-file.db";
  // `listen` and `password-hash` are on the command line too (NodeProcess gives an ephemeral
  // port and the cheap hash): the server listens where the command line says.
  const auto config = WriteFile(dir.Path() / "pondra-server.conf",
                                "# a comment\n\n  version-float = 2.5\n"
                                "db = " +
                                    db.string() +
                                    "\nlisten = 127.0.0.1:1\n"
                                    "no-batching = true\nmax-frame-bytes=20000\n");
  {
    net::NetLoop loop;
    NodeProcess node(dir.Path() / "a", {"--config", config.string()});
    ASSERT_TRUE(node.WaitListening(loop)) << node.Output();
    EXPECT_NE(node.port(), 1);
    EXPECT_NE(Get(node.port(), "/config.json").find("\"Version\":2.5"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(db)) << "the database of the file was not opened";
    EXPECT_EQ(node.Stop(SIGTERM), 0);
  }
  net::NetLoop loop;
  NodeProcess node(dir.Path() / "b", {"--config", config.string(), "--version-float", "3.5"});
  ASSERT_TRUE(node.WaitListening(loop)) << node.Output();
  EXPECT_NE(Get(node.port(), "/config.json").find("\"Version\":3.5"), std::string::npos);
}

// The printed file, every default uncommented, is a valid configuration. With a directory that
// cannot be reached the start gets past the settings and stops on Redis (exit 3), which only
// then is contacted.
TEST(ConfigFileTest, EveryPrintedDefaultIsAcceptedBack) {
  test::TempFolder dir;
  std::string printed;
  ASSERT_EQ(RunToExit(dir.Path() / "print", {"--print-config"}, &printed), 0);
  std::istringstream lines(printed);
  std::string line, uncommented;
  int settings = 0;
  const std::regex setting("^#([a-z0-9-]+) = (.+)$");
  for (std::smatch match; std::getline(lines, line);) {
    if (!std::regex_match(line, match, setting)) continue;
    uncommented += match[1].str() + " = " + match[2].str() + "\n";
    ++settings;
  }
  EXPECT_GE(settings, 30) << printed;
  EXPECT_NE(printed.find("#max-frame-bytes = 16384\n"), std::string::npos) << printed;
  EXPECT_NE(printed.find("#no-batching = false\n"), std::string::npos) << printed;
  EXPECT_EQ(printed.find("#config"), std::string::npos) << printed;
  uncommented += "redis = 127.0.0.1:1\nnode-id = n1\n";
  const auto config = WriteFile(dir.Path() / "all.conf", uncommented);
  std::string output;
  EXPECT_EQ(RunToExit(dir.Path() / "run", {"--config", config.string(), "--db", (dir.Path() / "d.db").string()}, &output), 3)
      << output;
  EXPECT_NE(output.find("room directory"), std::string::npos) << output;
}

TEST(ConfigFileTest, MistakesStopTheStartNamingLineKeyAndReason) {
  struct Case {
    std::string file;
    std::vector<std::string> same_on_command_line;  // empty: no command-line twin
    std::string said;
  };
  const std::vector<Case> cases = {
      {"thread = 2\n", {"--thread", "2"}, "c.conf line 1: unknown key 'thread'"},
      {"config = other.conf\n", {}, "c.conf line 1: unknown key 'config'"},
      {"print-config = true\n", {}, "c.conf line 1: unknown key 'print-config'"},
      {"threads = two\n", {"--threads", "two"}, "c.conf line 1: threads: 'two' is not a value of this setting"},
      {"# limits\nipv6-prefix-bits = 200\n",
       {"--ipv6-prefix-bits", "200"},
       "c.conf line 2: ipv6-prefix-bits: Value 200 not in range 1 to 128"},
      {"no-batching = maybe\n", {}, "c.conf line 1: no-batching: 'maybe' is not a value of this setting"},
      {"node-id = n1\n", {"--node-id", "n1"}, "--node-id requires --redis"},
      {"threads 2\n", {}, "c.conf line 1: not a KEY = VALUE line: threads 2"},
      {"threads = 2\nthreads = 3\n", {}, "c.conf line 2: threads is set twice (first on line 1)"},
  };
  test::TempFolder dir;
  const auto config = dir.Path() / "c.conf";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    WriteFile(config, c.file);
    std::string output;
    const int code = RunToExit(dir.Path() / "run", {"--config", config.string()}, &output);
    EXPECT_GT(code, 2);  // not a start: CLI11's codes for bad flags are above 100
    EXPECT_NE(output.find(c.said), std::string::npos) << output;
    if (!c.same_on_command_line.empty()) {
      std::string direct;
      EXPECT_EQ(RunToExit(dir.Path() / "direct", c.same_on_command_line, &direct), code) << direct;
    }
  }
  std::string output;
  EXPECT_EQ(RunToExit(dir.Path() / "run", {"--config", (dir.Path() / "missing.conf").string()}, &output),
            103);  // CLI11's FileError, as for any unreadable file
  EXPECT_NE(output.find("missing.conf was not readable"), std::string::npos) << output;
}

}  // namespace
}  // namespace pondra::testing

// The browser build served at /play: each file with its content type and caching headers, and no
// target, however encoded, reads anything outside the folder. Over real HTTP on loopback.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "http/static_files.h"
#include "rest_fixture.h"

namespace pondra::testing {
namespace {

namespace fs = std::filesystem;

void Write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// <dir>/play holds the page; beside it lies a file no target may reach, and a link inside the
// folder points at it.
fs::path MakeSite(const fs::path& dir) {
  const fs::path play = dir / "play";
  Write(play / "index.html", "<!doctype html>page");
  Write(play / "pondra-ludo.js", "var Module;");
  Write(play / "pondra-ludo.wasm", std::string("\0asm\1\0\0\0", 8));
  Write(play / "pondra-ludo.data", "packed");
  Write(play / "sub" / "notes.txt", "inner");
  Write(play / ".hidden", "hidden");
  Write(dir / "secret.txt", "SECRET");
  fs::create_symlink(dir / "secret.txt", play / "link-out");
  return play;
}

class WebRootTest : public RestFixture {
 protected:
  WebRootTest() : RestFixture([](server::ServerSettings& s) { s.web_root = (fs::path(s.db_path).parent_path() / "play").string(); }) {
    MakeSite(harness_.dir());
  }
};

TEST_F(WebRootTest, ServesEachFileWithItsContentType) {
  struct Case {
    const char* target;
    const char* type;
    std::string body;
  };
  const Case cases[] = {
      {"/play/", "text/html; charset=utf-8", "<!doctype html>page"},
      {"/play/index.html?script=wait%201", "text/html; charset=utf-8", "<!doctype html>page"},
      {"/play/pondra-ludo.js", "text/javascript; charset=utf-8", "var Module;"},
      {"/play/pondra-ludo.wasm", "application/wasm", std::string("\0asm\1\0\0\0", 8)},
      {"/play/pondra-ludo.data", "application/octet-stream", "packed"},
      {"/play/sub/notes.txt", "text/plain; charset=utf-8", "inner"},
      {"/play/pondra%2Dludo.js", "text/javascript; charset=utf-8", "var Module;"},  // an encoded '-'
  };
  for (const auto& c : cases) {
    const auto reply = Raw("GET", c.target, "");
    EXPECT_EQ(reply.status, 200) << c.target;
    EXPECT_EQ(reply.content_type, c.type) << c.target;
    EXPECT_EQ(reply.body, c.body) << c.target;
  }
  EXPECT_EQ(Raw("POST", "/play/index.html", "{}").status, 405);
}

TEST_F(WebRootTest, NoTargetLeavesTheFolder) {
  const char* attacks[] = {
      "/play/../secret.txt",          "/play/%2e%2e/secret.txt",       "/play/%2E%2E%2Fsecret.txt",
      "/play/sub/..%2f..%2fsecret.txt", "/play/sub/../../secret.txt",  "/play/sub%5c..%5c..%5csecret.txt",
      "/play/link-out",               "/play/.hidden",                 "/play//etc/passwd",
      "/play/%2fetc%2fpasswd",        "/play/index.html%00.js",        "/play/%",
      "/play/%zz",                    "/play/sub",                     "/play/missing.js",
      "/playground/secret.txt",       "/play..%2fsecret.txt",
  };
  for (const char* target : attacks) {
    const auto reply = Raw("GET", target, "");
    EXPECT_EQ(reply.status, 404) << target;
    EXPECT_EQ(reply.body.find("SECRET"), std::string::npos) << target;
    EXPECT_EQ(reply.body.find("hidden"), std::string::npos) << target;
  }
}

TEST(WebFiles, HeadersRedirectAndAMissingFolder) {
  const fs::path dir = FreshTempDir("webfiles");
  server::StaticFiles files(MakeSite(dir));
  const auto page = files.Serve("/play/index.html");
  ASSERT_EQ(page.status, 200);
  auto header = [](const server::HttpResponse& r, const std::string& name) {
    for (const auto& [n, v] : r.headers)
      if (n == name) return v;
    return std::string("<none>");
  };
  // One build's page, .js and .wasm go together: the browser checks each visit.
  EXPECT_EQ(header(page, "Cache-Control"), "no-cache");
  EXPECT_EQ(header(page, "X-Content-Type-Options"), "nosniff");
  EXPECT_EQ(header(files.Serve("/play/pondra-ludo.wasm"), "Cache-Control"), "no-cache");
  const auto moved = files.Serve("/play");
  EXPECT_EQ(moved.status, 301);
  EXPECT_EQ(header(moved, "Location"), "/play/");

  server::StaticFiles nowhere(dir / "no-such-folder");
  EXPECT_EQ(nowhere.Serve("/play/index.html").status, 404);
  fs::remove_all(dir);
}

class NoWebRootTest : public RestFixture {};

TEST_F(NoWebRootTest, PlayIsNotServedWithoutAFolder) { EXPECT_EQ(Raw("GET", "/play/", "").status, 404); }

}  // namespace
}  // namespace pondra::testing

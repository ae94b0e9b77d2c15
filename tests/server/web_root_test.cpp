// The browser build served at /play: each file with its content type and caching headers, and no
// target, however encoded, reads anything outside the folder. Over real HTTP on loopback.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>
#include <vector>

#include "http/static_files.h"
#include "raw_http.h"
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
  Write(play / "manifest.webmanifest", "{\"name\": \"Pondra Ludo\"}");
  Write(play / "service-worker.js", "self.addEventListener('fetch', () => {});");
  Write(play / "icons" / "icon-192.png", "\x89PNG");
  Write(play / "sub" / "notes.txt", "inner");
  Write(play / ".hidden", "hidden");
  Write(dir / "secret.txt", "SECRET");
  fs::create_symlink(dir / "secret.txt", play / "link-out");
  return play;
}

class WebRootTest : public RestFixture {
 protected:
  WebRootTest()
      : RestFixture([](server::ServerSettings& s) { s.web_root = (fs::path(s.db_path).parent_path() / "play").string(); }) {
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
      // What a phone needs to keep the page as an app: the browser takes the manifest and the
      // worker only with these types.
      {"/play/manifest.webmanifest", "application/manifest+json", "{\"name\": \"Pondra Ludo\"}"},
      {"/play/service-worker.js", "text/javascript; charset=utf-8", "self.addEventListener('fetch', () => {});"},
      {"/play/icons/icon-192.png", "image/png", "\x89PNG"},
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
      "/play/../secret.txt",
      "/play/%2e%2e/secret.txt",
      "/play/%2E%2E%2Fsecret.txt",
      "/play/sub/..%2f..%2fsecret.txt",
      "/play/sub/../../secret.txt",
      "/play/sub%5c..%5c..%5csecret.txt",
      "/play/link-out",
      "/play/.hidden",
      "/play//etc/passwd",
      "/play/%2fetc%2fpasswd",
      "/play/index.html%00.js",
      "/play/%",
      "/play/%zz",
      "/play/sub",
      "/play/missing.js",
      "/playground/secret.txt",
      "/play..%2fsecret.txt",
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
  // A new build's worker must reach the browser at its next visit, past any cache on the way.
  EXPECT_EQ(header(files.Serve("/play/service-worker.js"), "Cache-Control"), "no-cache");
  const auto moved = files.Serve("/play");
  EXPECT_EQ(moved.status, 301);
  EXPECT_EQ(header(moved, "Location"), "/play/");

  server::StaticFiles nowhere(dir / "no-such-folder");
  EXPECT_EQ(nowhere.Serve("/play/index.html").status, 404);
  fs::remove_all(dir);
}

// A raw answer: status, headers by lower-case name, body.
struct Answer {
  int status = 0;
  std::map<std::string, std::string> headers;
  std::string body;
  std::string Header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? "<none>" : it->second;
  }
};

Answer Exchange(std::uint16_t port, const std::string& method, const std::string& target, const std::string& extraHeaders) {
  const std::string text = RawHttpExchange(
      port, method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + extraHeaders + "\r\n",
      std::chrono::seconds(10));
  Answer answer;
  const auto end = text.find("\r\n\r\n");
  if (text.rfind("HTTP/1.1 ", 0) != 0 || end == std::string::npos) return answer;
  answer.status = std::stoi(text.substr(9, 3));
  std::size_t line = text.find("\r\n") + 2;
  while (line < end) {
    const auto next = text.find("\r\n", line);
    const std::string header = text.substr(line, next - line);
    const auto colon = header.find(':');
    std::string name = header.substr(0, colon);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    answer.headers[name] = header.substr(header.find_first_not_of(' ', colon + 1));
    line = next + 2;
  }
  answer.body = text.substr(end + 4);
  return answer;
}

std::string Gunzip(const std::string& packed) {
  z_stream stream{};
  if (inflateInit2(&stream, 15 + 16) != Z_OK) return "<inflate failed>";
  std::string out;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  stream.avail_in = static_cast<uInt>(packed.size());
  int result = Z_OK;
  char buffer[16384];
  while (result == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    result = inflate(&stream, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - stream.avail_out);
  }
  inflateEnd(&stream);
  return result == Z_STREAM_END ? out : "<not gzip>";
}

// A script big enough to shrink, with numbers so that no two lines are alike.
std::string BigScript(int lines) {
  std::string text;
  for (int i = 0; i < lines; ++i)
    text += "Module.frame" + std::to_string(i) + " = function () { return " + std::to_string(i * 7919 % 1000) + "; };\n";
  return text;
}

TEST_F(WebRootTest, SendsGzipWhenAcceptedAndAnswersRevalidation) {
  const fs::path script = harness_.dir() / "play" / "big.js";
  const std::string original = BigScript(2000);
  Write(script, original);
  const auto port = harness_.server().Port();
  const std::string gzip = "Accept-Encoding: br, gzip;q=0.8\r\n";

  const Answer packed = Exchange(port, "GET", "/play/big.js", gzip);
  ASSERT_EQ(packed.status, 200);
  EXPECT_EQ(packed.Header("content-encoding"), "gzip");
  EXPECT_EQ(packed.Header("vary"), "Accept-Encoding");
  EXPECT_EQ(packed.Header("content-type"), "text/javascript; charset=utf-8");
  EXPECT_EQ(packed.Header("x-content-type-options"), "nosniff");
  EXPECT_LT(packed.body.size() * 3, original.size());
  EXPECT_EQ(Gunzip(packed.body), original);

  const Answer plain = Exchange(port, "GET", "/play/big.js", "");
  ASSERT_EQ(plain.status, 200);
  EXPECT_EQ(plain.Header("content-encoding"), "<none>");
  EXPECT_EQ(plain.Header("vary"), "Accept-Encoding");
  EXPECT_EQ(plain.body, original);
  ASSERT_NE(plain.Header("etag"), "<none>");
  EXPECT_NE(plain.Header("etag"), packed.Header("etag"));  // two forms, two tags

  // The browser's copy is current: 304 without a body; a tag of the other form is no match.
  const Answer same = Exchange(port, "GET", "/play/big.js", gzip + "If-None-Match: \"x\", " + packed.Header("etag") + "\r\n");
  EXPECT_EQ(same.status, 304);
  EXPECT_EQ(same.body, "");
  EXPECT_EQ(same.Header("etag"), packed.Header("etag"));
  EXPECT_EQ(Exchange(port, "GET", "/play/big.js", "If-None-Match: " + packed.Header("etag") + "\r\n").status, 200);

  // HEAD: the headers of the GET, its length included, and no body.
  const Answer head = Exchange(port, "HEAD", "/play/big.js", gzip);
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.Header("content-length"), std::to_string(packed.body.size()));
  EXPECT_EQ(head.Header("etag"), packed.Header("etag"));
  EXPECT_EQ(head.body, "");

  // A rebuilt file is read again: the old tag no longer matches and the new bytes come.
  const std::string rebuilt = BigScript(2100);
  Write(script, rebuilt);
  const Answer fresh = Exchange(port, "GET", "/play/big.js", gzip + "If-None-Match: " + packed.Header("etag") + "\r\n");
  EXPECT_EQ(fresh.status, 200);
  EXPECT_EQ(Gunzip(fresh.body), rebuilt);
  EXPECT_NE(fresh.Header("etag"), packed.Header("etag"));

  // Bytes that compressing does not shrink go as they are, under the one tag.
  const Answer tiny = Exchange(port, "GET", "/play/pondra-ludo.wasm", gzip);
  EXPECT_EQ(tiny.status, 200);
  EXPECT_EQ(tiny.Header("content-encoding"), "<none>");
  EXPECT_EQ(tiny.Header("vary"), "<none>");
  EXPECT_EQ(tiny.body, std::string("\0asm\1\0\0\0", 8));
}

TEST(WebFiles, ReadsAcceptEncodingAndEntityTags) {
  const std::pair<const char*, bool> encodings[] = {
      {"gzip", true},       {"deflate, gzip", true}, {"GZip;q=0.5", true},  {"*", true},
      {"x-gzip", true},     {"gzip; q=1.0", true},   {"", false},           {"identity", false},
      {"gzip;q=0", false},  {"gzip;q=0.000", false}, {"gzip;q=abc", false}, {"gzipped", false},
      {"br, *;q=0", false}, {"gzip;q=0, *", false},  {"*;q=0, gzip", true}, {"br, *", true},
  };
  for (const auto& [header, accepted] : encodings) EXPECT_EQ(server::AcceptsGzip(header), accepted) << header;

  const std::string tag = "\"2a-00ff\"";
  const std::pair<std::string, bool> matches[] = {
      {tag, true}, {"W/" + tag, true},     {"\"other\", " + tag, true}, {"*", true},
      {"", false}, {"\"2a-00fe\"", false}, {"2a-00ff", false},
  };
  for (const auto& [header, matched] : matches) EXPECT_EQ(server::MatchesTag(header, tag), matched) << header;
}

// The server's read threads serve one folder at once: the kept files are shared between them, and
// a file replaced meanwhile is read again (run under TSan in CI).
TEST(WebFiles, ThreadsServeTheKeptFilesAtOnce) {
  const fs::path dir = FreshTempDir("webfiles-threads");
  const fs::path play = MakeSite(dir);
  const std::string before = BigScript(500), after = BigScript(600);
  Write(play / "big.js", before);
  server::StaticFiles files(play);
  std::vector<std::thread> threads;
  std::vector<int> wrong(4, 0);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        const auto reply = files.Serve("/play/big.js", t % 2 ? "gzip" : "");
        const std::string body = t % 2 ? Gunzip(reply.body) : reply.body;
        wrong[static_cast<std::size_t>(t)] += reply.status != 200 || (body != before && body != after);
      }
    });
  // The new build put in place of the kept one, as a whole, while the threads read
  Write(dir / "big.js.new", after);
  fs::rename(dir / "big.js.new", play / "big.js");
  for (auto& thread : threads) thread.join();
  for (int count : wrong) EXPECT_EQ(count, 0);
  EXPECT_EQ(files.Serve("/play/big.js").body, after);
  fs::remove_all(dir);
}

class NoWebRootTest : public RestFixture {};

TEST_F(NoWebRootTest, PlayIsNotServedWithoutAFolder) { EXPECT_EQ(Raw("GET", "/play/", "").status, 404); }

}  // namespace
}  // namespace pondra::testing

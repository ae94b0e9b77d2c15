#include "http/static_files.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>

namespace pondra::server {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One path segment, percent-decoded; nothing when the encoding is broken or the decoded text
// could change the path ('/', '\', NUL) or hide a file ('.' first: ".", "..", ".git").
std::optional<std::string> DecodeSegment(const std::string& raw) {
  std::string out;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    if (c == '%') {
      if (i + 2 >= raw.size()) return std::nullopt;
      int hi = HexDigit(raw[i + 1]), lo = HexDigit(raw[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      c = static_cast<char>(hi * 16 + lo);
      i += 2;
    }
    if (c == '/' || c == '\\' || c == '\0') return std::nullopt;
    out += c;
  }
  if (out.empty() || out[0] == '.') return std::nullopt;
  return out;
}

HttpResponse NotFound() { return HttpResponse{404, "text/plain; charset=utf-8", "not found\n"}; }

}  // namespace

std::string ContentTypeFor(const std::filesystem::path& file) {
  static const std::map<std::string, std::string> types = {
      {".html", "text/html; charset=utf-8"}, {".js", "text/javascript; charset=utf-8"},
      {".wasm", "application/wasm"},         {".data", "application/octet-stream"},
      {".css", "text/css; charset=utf-8"},   {".json", "application/json"},
      {".png", "image/png"},                 {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},              {".txt", "text/plain; charset=utf-8"}};
  auto it = types.find(file.extension().string());
  return it == types.end() ? "application/octet-stream" : it->second;
}

StaticFiles::StaticFiles(std::filesystem::path root) : root_(std::move(root)) {}

std::optional<std::filesystem::path> StaticFiles::Resolve(const std::string& path) const {
  const std::string prefix = std::string(kWebPrefix) + "/";
  if (root_.empty() || path.rfind(prefix, 0) != 0) return std::nullopt;
  // Looked up at each request, so a folder built (or rebuilt) after the start is served.
  std::error_code ec;
  const auto root = std::filesystem::canonical(root_, ec);
  if (ec) return std::nullopt;  // a missing folder serves nothing
  std::filesystem::path file = root;
  std::string rest = path.substr(prefix.size());
  if (rest.empty() || rest.back() == '/') rest += "index.html";
  std::size_t start = 0;
  while (start <= rest.size()) {
    std::size_t end = rest.find('/', start);
    if (end == std::string::npos) end = rest.size();
    auto segment = DecodeSegment(rest.substr(start, end - start));
    if (!segment) return std::nullopt;
    file /= *segment;
    start = end + 1;
  }
  // A link inside the folder may point anywhere: what it leads to must still be inside.
  auto real = std::filesystem::canonical(file, ec);
  if (ec || !std::filesystem::is_regular_file(real, ec)) return std::nullopt;
  auto [rootEnd, realIt] = std::mismatch(root.begin(), root.end(), real.begin(), real.end());
  if (rootEnd != root.end()) return std::nullopt;
  return real;
}

HttpResponse StaticFiles::Serve(const std::string& path) const {
  if (path == kWebPrefix) {
    HttpResponse moved{301, "text/plain; charset=utf-8", "moved to /play/\n"};
    moved.headers.emplace_back("Location", std::string(kWebPrefix) + "/");
    return moved;
  }
  auto file = Resolve(path);
  if (!file) return NotFound();
  std::ifstream in(*file, std::ios::binary);
  std::ostringstream body;
  if (!(body << in.rdbuf())) return NotFound();
  HttpResponse response{200, ContentTypeFor(*file), std::move(body).str()};
  // The files keep their names from build to build, so the browser asks again each visit (the
  // page, the .js and the .wasm must come from one build); nothing is cached by proxies on the way.
  response.headers.emplace_back("Cache-Control", "no-cache");
  response.headers.emplace_back("X-Content-Type-Options", "nosniff");
  return response;
}

}  // namespace pondra::server

#include "http/static_files.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <system_error>
#include <vector>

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

std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The comma-separated items of a header, trimmed, empty ones left out.
std::vector<std::string> HeaderItems(const std::string& header) {
  std::vector<std::string> items;
  std::size_t start = 0;
  while (start <= header.size()) {
    std::size_t end = header.find(',', start);
    if (end == std::string::npos) end = header.size();
    std::string item = Trimmed(header.substr(start, end - start));
    if (!item.empty()) items.push_back(std::move(item));
    start = end + 1;
  }
  return items;
}

// Text formats and the .wasm shrink to a third or less; pictures are compressed already.
bool WorthCompressing(const std::filesystem::path& file) {
  static const std::set<std::string> kinds = {".html", ".js",          ".wasm", ".data", ".css",
                                              ".json", ".webmanifest", ".svg",  ".txt",  ".ico"};
  return kinds.count(file.extension().string()) > 0;
}

// FNV-1a over the bytes: the same build's file gets the same tag however often it is rebuilt.
std::string TagOf(const std::string& bytes) {
  std::uint64_t hash = 1469598103934665603ull;
  for (unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ull;
  char text[40];
  std::snprintf(text, sizeof text, "\"%zx-%016llx\"", bytes.size(), static_cast<unsigned long long>(hash));
  return text;
}

std::optional<std::string> ReadWhole(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

void AddHeader(HttpResponse& response, const char* name, std::string value) {
  response.headers.emplace_back(name, std::move(value));
}

}  // namespace

bool AcceptsGzip(const std::string& acceptEncoding) {
  auto lower = [](std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
  };
  // An entry naming gzip decides; "*" speaks only for the codings no entry names. A weight of 0,
  // or one that does not read as a number, is a no.
  std::optional<bool> named, any;
  for (const std::string& item : HeaderItems(acceptEncoding)) {
    const auto semicolon = item.find(';');
    const std::string name = lower(Trimmed(item.substr(0, semicolon)));
    if (name != "gzip" && name != "x-gzip" && name != "*") continue;
    bool yes = true;
    if (semicolon != std::string::npos) {
      std::string weight = lower(Trimmed(item.substr(semicolon + 1)));
      weight.erase(std::remove(weight.begin(), weight.end(), ' '), weight.end());
      char* end = nullptr;
      const double q = weight.rfind("q=", 0) == 0 && weight.size() > 2 ? std::strtod(weight.c_str() + 2, &end) : 0;
      yes = end == weight.c_str() + weight.size() && q > 0;
    }
    std::optional<bool>& verdict = name == "*" ? any : named;
    verdict = verdict.value_or(false) || yes;
  }
  return named ? *named : any.value_or(false);
}

bool MatchesTag(const std::string& ifNoneMatch, const std::string& tag) {
  for (std::string item : HeaderItems(ifNoneMatch)) {
    if (item == "*") return true;
    if (item.rfind("W/", 0) == 0) item = item.substr(2);
    if (item == tag) return true;
  }
  return false;
}

std::string Gzip(const std::string& bytes) {
  z_stream stream{};
  // 15 window bits, +16 for the gzip wrapper in place of zlib's
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) return "";
  std::string out(deflateBound(&stream, static_cast<uLong>(bytes.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return result == Z_STREAM_END ? out : std::string();
}

std::string ContentTypeFor(const std::filesystem::path& file) {
  static const std::map<std::string, std::string> types = {{".html", "text/html; charset=utf-8"},
                                                           {".js", "text/javascript; charset=utf-8"},
                                                           {".wasm", "application/wasm"},
                                                           {".data", "application/octet-stream"},
                                                           {".css", "text/css; charset=utf-8"},
                                                           {".json", "application/json"},
                                                           {".png", "image/png"},
                                                           {".svg", "image/svg+xml"},
                                                           {".ico", "image/x-icon"},
                                                           {".txt", "text/plain; charset=utf-8"},
                                                           {".webmanifest", "application/manifest+json"}};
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

std::shared_ptr<const StaticFiles::Kept> StaticFiles::Load(const std::filesystem::path& file) const {
  std::error_code ec;
  const auto written = std::filesystem::last_write_time(file, ec);
  const auto size = ec ? 0 : std::filesystem::file_size(file, ec);
  if (ec) return nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = kept_.find(file);
    if (it != kept_.end() && it->second->written == written && it->second->size == size) return it->second;
  }
  // Read and compressed outside the lock: a second request for a new file may do the same work,
  // and the last one made is kept.
  auto plain = ReadWhole(file);
  if (!plain) return nullptr;
  auto kept = std::make_shared<Kept>();
  kept->written = written;
  kept->size = plain->size();
  kept->tag = TagOf(*plain);
  if (WorthCompressing(file) && kept->size <= kMaxKeptFileBytes) {
    std::string packed = Gzip(*plain);
    if (!packed.empty() && packed.size() < plain->size()) kept->gzip = std::make_shared<const std::string>(std::move(packed));
  }
  kept->plain = std::make_shared<const std::string>(std::move(*plain));
  if (kept->size != size || kept->size > kMaxKeptFileBytes) return kept;  // changed while read, or too big to keep
  std::lock_guard<std::mutex> lock(mutex_);
  kept_[file] = kept;
  return kept;
}

HttpResponse StaticFiles::Serve(const std::string& path, const std::string& acceptEncoding,
                                const std::string& ifNoneMatch) const {
  if (path == kWebPrefix) {
    HttpResponse moved{301, "text/plain; charset=utf-8", "moved to /play/\n"};
    moved.headers.emplace_back("Location", std::string(kWebPrefix) + "/");
    return moved;
  }
  auto file = Resolve(path);
  if (!file) return NotFound();
  auto kept = Load(*file);
  if (!kept) return NotFound();
  const bool gzip = kept->gzip && AcceptsGzip(acceptEncoding);
  const std::string tag = gzip ? kept->tag.substr(0, kept->tag.size() - 1) + "-gz\"" : kept->tag;
  HttpResponse response{200, ContentTypeFor(*file), std::string()};
  if (MatchesTag(ifNoneMatch, tag)) {
    response.status = 304;
  } else {
    response.body = gzip ? *kept->gzip : *kept->plain;
  }
  if (gzip && response.status == 200) AddHeader(response, "Content-Encoding", "gzip");
  // A cache on the way keeps the gzip and the plain copy apart.
  if (kept->gzip) AddHeader(response, "Vary", "Accept-Encoding");
  AddHeader(response, "ETag", tag);
  // The files keep their names from build to build, so the browser asks again each visit (the
  // page, the .js and the .wasm must come from one build) and gets a 304 while its copy is
  // the current one; nothing is cached by proxies on the way.
  AddHeader(response, "Cache-Control", "no-cache");
  AddHeader(response, "X-Content-Type-Options", "nosniff");
  return response;
}

}  // namespace pondra::server

#pragma once
// The browser build of the game, served from one folder at /play: index.html, the .js, the
// .wasm and the packed assets. Only regular files inside the folder are ever read: a target
// naming a hidden file, "..", an encoded slash or a link that leads outside is refused.
// Each file is read once per build (its size and time checked at every request) and kept with
// its gzip form; an entity tag lets a browser that holds the same bytes get a 304.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "http/http_types.h"

namespace pondra::server {

inline constexpr const char* kWebPrefix = "/play";

class StaticFiles {
 public:
  // Files bigger than this are sent uncompressed, read at each request and never kept.
  static constexpr std::uintmax_t kMaxKeptFileBytes = 64u << 20;

  explicit StaticFiles(std::filesystem::path root);

  // The answer to GET (or HEAD) `path` (no query) below kWebPrefix: the file with its content
  // type and caching headers, gzip when `acceptEncoding` takes it, 304 when `ifNoneMatch` names
  // the tag of the copy that would be sent; 301 from "/play" to "/play/", 404 for anything else.
  HttpResponse Serve(const std::string& path, const std::string& acceptEncoding = {}, const std::string& ifNoneMatch = {}) const;

  // The file inside the root that `path` names, or nothing when it names none or leaves the root.
  std::optional<std::filesystem::path> Resolve(const std::string& path) const;

 private:
  struct Kept {
    std::filesystem::file_time_type written;
    std::uintmax_t size = 0;
    std::string tag;  // the entity tag of the plain bytes; the gzip form's adds "-gz"
    std::shared_ptr<const std::string> plain;
    std::shared_ptr<const std::string> gzip;  // null when compressing does not make it smaller
  };
  std::shared_ptr<const Kept> Load(const std::filesystem::path& file) const;

  std::filesystem::path root_;
  mutable std::mutex mutex_;
  mutable std::map<std::filesystem::path, std::shared_ptr<const Kept>> kept_;
};

// The content type of a file by its extension; application/octet-stream when unknown.
std::string ContentTypeFor(const std::filesystem::path& file);

// Whether an Accept-Encoding header takes gzip (by name or "*", with a q above 0).
bool AcceptsGzip(const std::string& acceptEncoding);

// Whether an If-None-Match header names `tag` (or is "*"); weak tags compare by their value.
bool MatchesTag(const std::string& ifNoneMatch, const std::string& tag);

// `bytes` in the gzip format (RFC 1952); empty when zlib fails.
std::string Gzip(const std::string& bytes);

}  // namespace pondra::server

#pragma once
// The browser build of the game, served from one folder at /play: index.html, the .js, the
// .wasm and the packed assets. Only regular files inside the folder are ever read: a target
// naming a hidden file, "..", an encoded slash or a link that leads outside is refused.
#include <filesystem>
#include <optional>
#include <string>

#include "http/http_types.h"

namespace pondra::server {

inline constexpr const char* kWebPrefix = "/play";

class StaticFiles {
 public:
  explicit StaticFiles(std::filesystem::path root);

  // The answer to GET `path` (no query) below kWebPrefix: the file with its content type and
  // caching headers, 301 from "/play" to "/play/", 404 for anything else.
  HttpResponse Serve(const std::string& path) const;

  // The file inside the root that `path` names, or nothing when it names none or leaves the root.
  std::optional<std::filesystem::path> Resolve(const std::string& path) const;

 private:
  std::filesystem::path root_;
};

// The content type of a file by its extension; application/octet-stream when unknown.
std::string ContentTypeFor(const std::filesystem::path& file);

}  // namespace pondra::server

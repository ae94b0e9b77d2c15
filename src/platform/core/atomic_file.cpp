/*
 * Replaces a file through a sibling temporary file and a rename, and moves unreadable files out of
 * the way. Both functions report failure by return value and an optional message.
 */
#include "platform/core/atomic_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace pondra {

bool WriteFileAtomically(const std::filesystem::path& file, const std::string& contents, std::string* why) {
  std::error_code ec;
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
  auto temp = file;
  temp += ".tmp";
  std::FILE* f = std::fopen(temp.c_str(), "wb");
  const bool opened = f != nullptr;
  bool ok = f && std::fwrite(contents.data(), 1, contents.size(), f) == contents.size();
  if (f) {
    // The data has to be on the disk before the rename, or a crash could leave the new name on
    // missing contents.
    ok = ok && std::fflush(f) == 0 && ::fsync(fileno(f)) == 0;
    // fclose stands first so that the handle is closed even after a failed write.
    ok = (std::fclose(f) == 0) && ok;
  }
  const std::string reason = ok ? "" : std::strerror(errno);
  ec.clear();
  if (ok) std::filesystem::rename(temp, file, ec);
  if (!ok || ec) {
    if (why) *why = ec ? ec.message() : reason;
    std::error_code ignored;
    if (opened) std::filesystem::remove(temp, ignored);  // only a file this attempt made
    return false;
  }
  return true;
}

std::filesystem::path KeepDamagedFileAside(const std::filesystem::path& file, std::string* why) {
  std::error_code ec;
  std::filesystem::path damaged;
  for (int n = 1;; ++n) {
    damaged = file;
    damaged += n == 1 ? std::string(".damaged") : ".damaged." + std::to_string(n);
    // An error here also reads as a free name; the rename then decides.
    if (!std::filesystem::exists(damaged, ec)) break;
  }
  std::filesystem::rename(file, damaged, ec);
  if (!ec) return damaged;
  if (why) *why = ec.message();
  return {};
}

}  // namespace pondra

#include "platform/core/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

namespace pondra {

bool WriteFileAtomically(const std::filesystem::path& file, const std::string& contents, std::string* why, FileAccess access) {
  std::error_code ec;
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
  auto temp = file;
  temp += ".tmp";
  // The mode the new file must have: exact for a private file and for one that replaces another;
  // a new ordinary file takes the umask's, as any program's would.
  std::optional<mode_t> mode;
  if (access == FileAccess::OwnerOnly) {
    mode = S_IRUSR | S_IWUSR;
  } else if (struct stat old{}; ::stat(file.c_str(), &old) == 0) {
    mode = old.st_mode & 07777;
  }
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode.value_or(0666));
  const bool opened = fd >= 0;
  bool ok = opened && (!mode || ::fchmod(fd, *mode) == 0);  // a temporary file left by an earlier run keeps its own mode
  for (std::size_t written = 0; ok && written < contents.size();) {
    const ssize_t n = ::write(fd, contents.data() + written, contents.size() - written);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) written += static_cast<std::size_t>(n);
  }
  ok = ok && ::fsync(fd) == 0;
  const std::string reason = ok ? "" : std::strerror(errno);
  if (opened) ok = (::close(fd) == 0) && ok;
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

bool RestrictToOwner(const std::filesystem::path& file, std::string* why) {
  struct stat now {};
  if (::stat(file.c_str(), &now) != 0) return true;  // nothing there yet
  if ((now.st_mode & 077) == 0) return true;
  if (::chmod(file.c_str(), now.st_mode & (S_IRUSR | S_IWUSR)) == 0) return true;
  if (why) *why = std::strerror(errno);
  return false;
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

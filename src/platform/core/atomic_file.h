#pragma once

#include <filesystem>
#include <string>

namespace pondra {

// Who may read a file the game writes.
enum class FileAccess {
  Usual,      // the replaced file's permissions, or the usual ones (umask) for a new file
  OwnerOnly,  // 0600: the file holds a login token
};

// Replaces `file` with `contents` whole: written to "<file>.tmp", flushed to the disk, renamed
// over it. A crash at any moment leaves either the old file or the new one, never half of one.
// The new file keeps the permissions of the one it replaces (OwnerOnly: always 0600, and the
// temporary file never has more). On failure `why` (when given) says what the system refused.
bool WriteFileAtomically(const std::filesystem::path& file, const std::string& contents, std::string* why = nullptr,
                         FileAccess access = FileAccess::Usual);

// Takes every permission but the owner's read and write from an existing file (one that holds
// a login token, written before it was kept private). False, with `why`, when that fails.
bool RestrictToOwner(const std::filesystem::path& file, std::string* why = nullptr);

// Moves a file that cannot be read aside under the first free name of "<file>.damaged",
// "<file>.damaged.2", ... (an earlier damaged copy is never replaced), so that the game goes on
// without it and the player's data is kept for a look. The name it took; empty, with `why`
// set, when the file cannot be moved.
std::filesystem::path KeepDamagedFileAside(const std::filesystem::path& file, std::string* why = nullptr);

}  // namespace pondra

#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace pondra {

// A record write kept until the store has answered it: the full address, the whole record and
// the owner's token it goes with.
struct UnsentRecordWrite {
  std::string url;
  std::string body;
  std::string token;
};

// The record writes not yet answered, kept in the data folder ("record-writes.json", readable by
// its owner only: it holds tokens), so that a write the game could not finish before it closed,
// or that failed, is sent at the next start. A record is written whole, so only the newest write
// of each record is kept. Without a file (no data folder) the list lives in memory only.
class UnsentRecordWrites {
 public:
  UnsentRecordWrites() = default;
  // Reads the kept writes; a damaged file is moved aside with a warning.
  explicit UnsentRecordWrites(std::filesystem::path file);

  // Keeps `write`, in place of an older write of the same record.
  void Keep(const UnsentRecordWrite& write);
  // The store answered `write`: forgotten, unless a newer write of its record was kept since.
  void Forget(const UnsentRecordWrite& write);
  const std::vector<UnsentRecordWrite>& All() const { return writes_; }

 private:
  void Save();

  std::filesystem::path file_;
  std::vector<UnsentRecordWrite> writes_;
};

}  // namespace pondra

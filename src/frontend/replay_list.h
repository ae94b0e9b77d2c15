#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "match/match_log.h"
#include "platform/core/component.h"

namespace pondra {

// One saved match log as the replay list shows it.
struct ReplayEntry {
  std::filesystem::path file;
  std::filesystem::file_time_type written{};
  std::string title;   // "Vs computer, 4 players" (the file's name when it cannot be played)
  std::string detail;  // "2027-01-05 04:10  ·  Winner: You  ·  87 rolls", or why it cannot be played
  bool readable = false;
};

// "Pass and play, 3 players", "Vs computer, 2 players", "Online, 4 players".
std::string ReplayModeText(const std::string& mode);
// The seat that won the logged match: among the seats whose four tokens stand home on the final
// board, the one whose last roll came first (a seat that has finished rolls no more); -1 when
// the log has no final board or nobody finished.
int ReplayWinnerSeat(const MatchLog& log);
// The "*.json" files of `folder` (the data folder's "replays"), newest first (by the time they
// were written; the same time: the higher name first). A file that is no playable log is
// listed too, saying why.
std::vector<ReplayEntry> ListReplays(const std::filesystem::path& folder);

// The "Replays" window (template "MainMenu/Replays"): the saved match logs, a page of rows at a
// time, newest first; a row plays its log on a board (see ReplayPlayer). "Content/Message"
// says why the last replay returned here, or that there is nothing to watch yet.
class ReplayList : public Component {
 public:
  static constexpr std::size_t kRowsPerPage = 6;

  void Awake() override;
  // Fills the list from the data folder, with `message` over it ("" for none).
  void Show(const std::string& message);
  const std::vector<ReplayEntry>& Entries() const { return entries_; }

 private:
  void ShowPage(std::size_t page);
  void Watch(const ReplayEntry& entry);

  std::vector<ReplayEntry> entries_;
  std::size_t page_ = 0;
};

}  // namespace pondra

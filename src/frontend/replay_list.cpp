#include "frontend/replay_list.h"

#include <algorithm>
#include <chrono>
#include <ctime>

#include "frontend/replay_player.h"
#include "frontend/stack_manager.h"
#include "frontend/ui_helpers.h"
#include "match/player.h"
#include "platform/core/log.h"
#include "platform/core/node.h"
#include "platform/core/world.h"

namespace pondra {

namespace {
constexpr const char* kSeparator = "  \xC2\xB7  ";  // a middle dot between two facts

std::string DateText(std::filesystem::file_time_type written) {
  // The file clock's distance from now, laid on the system clock (the browser's C++ library has
  // no file_clock::to_sys).
  const auto age =
      std::chrono::duration_cast<std::chrono::system_clock::duration>(std::filesystem::file_time_type::clock::now() - written);
  const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() - age);
  std::tm local{};
  localtime_r(&t, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
  return text;
}

// The number at the end of "match-12.json" (0 for any other name): match-10 is newer than match-9.
// A load error names the file; in its own row "the file" says it.
std::string WithoutPath(std::string error, const std::filesystem::path& file) {
  const std::string path = file.string();
  if (error.rfind(path, 0) == 0) error = "the file" + error.substr(path.size());
  return error;
}

long FileNumber(const std::filesystem::path& file) {
  const std::string stem = file.stem().string();
  const auto dash = stem.rfind('-');
  if (dash == std::string::npos || dash + 1 == stem.size()) return 0;
  long n = 0;
  for (std::size_t i = dash + 1; i < stem.size(); ++i) {
    if (stem[i] < '0' || stem[i] > '9') return 0;
    n = n * 10 + (stem[i] - '0');
  }
  return n;
}
}  // namespace

std::string ReplayModeText(const std::string& mode) {
  const std::string size = mode.find("Two") != std::string::npos ? "2" : mode.find("Three") != std::string::npos ? "3" : "4";
  const char* kind = mode.rfind("Android", 0) == 0 ? "Vs computer" : mode.rfind("Online", 0) == 0 ? "Online" : "Pass and play";
  return std::string(kind) + ", " + size + " players";
}

int ReplayWinnerSeat(const MatchLog& log) {
  if (!log.final) return -1;
  int winner = -1;
  std::size_t winnerLast = 0;
  for (int seat = 0; seat < kSeatCount; ++seat) {
    const auto& tokens = (*log.final)[static_cast<std::size_t>(seat)];
    if (!std::all_of(tokens.begin(), tokens.end(), [](int index) { return index == 41; })) continue;
    std::size_t last = 0;
    for (std::size_t r = 0; r < log.rolls.size(); ++r)
      if (log.rolls[r].seat == seat) last = r + 1;
    if (winner < 0 || last < winnerLast) winner = seat, winnerLast = last;
  }
  return winner;
}

std::vector<ReplayEntry> ListReplays(const std::filesystem::path& folder) {
  std::vector<ReplayEntry> entries;
  std::error_code ec;
  for (const auto& item : std::filesystem::directory_iterator(folder, ec)) {
    if (!item.is_regular_file(ec) || item.path().extension() != ".json") continue;
    ReplayEntry entry;
    entry.file = item.path();
    entry.written = item.last_write_time(ec);
    MatchLog log;
    std::string error;
    entry.readable = MatchLog::Load(entry.file.string(), log, error);
    if (entry.readable) {
      entry.title = ReplayModeText(log.mode);
      const int seat = ReplayWinnerSeat(log);
      std::string winner = "No winner";
      if (seat >= 0) {
        const std::string& name = log.names[static_cast<std::size_t>(seat)];
        winner = "Winner: " + (name.empty() ? ColourName(static_cast<Player>(seat)) : name);
      }
      entry.detail = DateText(entry.written) + kSeparator + winner + kSeparator + std::to_string(log.rolls.size()) + " rolls";
    } else {
      entry.title = entry.file.filename().string();
      entry.detail = DateText(entry.written) + kSeparator + "Cannot be played: " + WithoutPath(error, entry.file);
    }
    entries.push_back(std::move(entry));
  }
  std::sort(entries.begin(), entries.end(), [](const ReplayEntry& a, const ReplayEntry& b) {
    if (a.written != b.written) return a.written > b.written;
    const long na = FileNumber(a.file), nb = FileNumber(b.file);
    if (na != nb) return na > nb;
    return a.file.filename() > b.file.filename();
  });
  return entries;
}

void ReplayList::Awake() {
  Node& root = GetNode();
  BindButton(&root, "Content/Close", CloseTopWindow);
  BindButton(&root, "Content/Newer", [this] {
    if (page_ > 0) ShowPage(page_ - 1);
  });
  BindButton(&root, "Content/Older", [this] {
    if ((page_ + 1) * kRowsPerPage < entries_.size()) ShowPage(page_ + 1);
  });
}

void ReplayList::Show(const std::string& message) {
  entries_ = ListReplays(GetWorld().DataFolder() / "replays");
  std::string text = message;
  if (text.empty() && entries_.empty()) text = "No replays yet: \"Save replay\" on a result screen keeps one.";
  SetLabel(GetNode().Find("Content/Message"), text);
  ShowPage(0);
}

void ReplayList::ShowPage(std::size_t page) {
  page_ = page;
  Node* rows = GetNode().Find("Content/Rows");
  if (!rows) return;
  for (const auto& old : rows->Children()) GetWorld().Destroy(old.get());
  const std::size_t first = page * kRowsPerPage;
  for (std::size_t i = first; i < entries_.size() && i < first + kRowsPerPage; ++i) {
    Node* row = GetWorld().Instantiate("MainMenu/ReplayRow", rows, "Row" + std::to_string(i - first));
    if (!row) return;
    row->anchoredPosition = {0, 250.0f - 100.0f * static_cast<float>(i - first), 0};
    SetLabel(row->Find("Title"), entries_[i].title);
    SetLabel(row->Find("Detail"), entries_[i].detail);
    if (row->button) row->button->AddListener([this, entry = entries_[i]] { Watch(entry); });
  }
  const std::size_t pages = std::max<std::size_t>(1, (entries_.size() + kRowsPerPage - 1) / kRowsPerPage);
  SetLabel(GetNode().Find("Content/Page"), std::to_string(page + 1) + " / " + std::to_string(pages));
  const std::pair<const char*, bool> turns[] = {{"Content/Newer", page > 0}, {"Content/Older", page + 1 < pages}};
  for (const auto& [path, possible] : turns)
    if (Node* button = GetNode().Find(path); button && button->button) button->button->interactable = possible;
  // One page needs no turning.
  for (const char* path : {"Content/Newer", "Content/Older", "Content/Page"})
    if (Node* n = GetNode().Find(path)) n->SetActive(pages > 1);
}

void ReplayList::Watch(const ReplayEntry& entry) {
  MatchLog log;
  std::string error;
  if (!MatchLog::Load(entry.file.string(), log, error)) {
    LogWarning("replay " + entry.file.string() + ": " + error);
    SetLabel(GetNode().Find("Content/Message"), ReplayUnfitMessage(WithoutPath(error, entry.file)));
    return;
  }
  StartReplay(std::move(log));
}

}  // namespace pondra

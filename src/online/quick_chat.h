#pragma once
// Quick chat on the online board: a button by the own panel opens a tray of fixed phrases and
// reactions; the choice travels to the room as an event of its own (never cached, outside the
// turn events) and shows as a bubble by the sender's panel on every phone for 3 s of game time,
// a newer one from the same seat replacing it. There is no free text. A phone sends at most one
// every 2 s, and takes at most one every 2 s from each other member: the rest are dropped. The
// settings switch "ChatBubbles" (1 on, the default) shows or hides the others' bubbles.
//
// Template: {"type": "QuickChat"} on the online board's root; its looks come from the
// template "Gameplay/QuickChat", made under the board's "Content".
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "match/player.h"
#include "platform/core/component.h"
#include "platform/core/ref.h"
#include "platform/core/world.h"
#include "platform/net/room_client.h"

namespace pondra {

// One item of the tray: a phrase (its text) or a reaction (its picture).
struct ChatItem {
  std::string text;     // "" for a reaction
  std::string picture;  // "" for a phrase
  std::string name;     // how the log and the console call it
};

class QuickChat : public Component, public ClassInstance<QuickChat>, private net::RoomListener {
 public:
  static constexpr std::uint8_t kChatEvent = 4;    // the room event's code: outside the turn events 1 to 3
  static constexpr const char* kChatKey = "chat";  // the event table's one key: the item number
  static constexpr double kBubbleSeconds = 3;
  static constexpr double kSendGapSeconds = 2;            // per sender, on the sending and the receiving phone
  static constexpr const char* kShowKey = "ChatBubbles";  // stored switch: 1 shows the others' bubbles

  // Items 1 to 6 are the phrases, 7 to 12 the reactions.
  static const std::vector<ChatItem>& Items();
  static const ChatItem* Item(int number);

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Start() override;
  void Update() override;

  // Sends item `number` to the room and shows it by the own panel. False, with a log line, for
  // an unknown number, within 2 s of the last one, or before the seats are known.
  bool Send(int number);
  void ToggleTray();
  bool TrayOpen() const;

  struct Bubble {
    int item = 0;  // 0: none showing
    double shownAt = 0;
  };
  const Bubble& BubbleOf(Player seat) const { return bubbles_[static_cast<std::size_t>(seat)]; }
  double SecondsLeft(Player seat) const;
  // The others' bubbles are shown (the settings switch).
  bool ShowsOthers() const;

 private:
  void OnEvent(std::uint8_t code, const net::Table& data, int sender) override;
  enum class DropReason { NoSeat, TooSoon, NoItem };
  // True for the first drop of `sender` for `reason` in 2 s: the one that is logged.
  bool FirstDropInGap(int sender, DropReason reason);
  void ShowBubble(Player seat, int item);
  void HideBubble(Player seat);
  void PlaceParts();
  net::RoomClient* Client() const;

  Ref<Node> root_, button_, tray_;
  std::array<Ref<Node>, 4> bubbleNodes_;
  std::array<Bubble, 4> bubbles_{};
  std::optional<double> lastSent_;
  std::map<int, double> lastTaken_;                          // per sender actor: when its last chat was taken
  std::map<std::pair<int, DropReason>, double> dropLogged_;  // when a drop was last logged
};

}  // namespace pondra

#include "online/quick_chat.h"

#include <algorithm>

#include "online/multiplayer_manager.h"
#include "online/start_online_game.h"
#include "platform/core/log.h"
#include "platform/core/node.h"

namespace pondra {

namespace {
constexpr float kBubbleRise = 78;           // from a seat's name panel toward the board
constexpr float kBubbleRiseSideways = 100;  // above the name and clear of the time-out markers
constexpr float kButtonDrop = 92;           // the chat button below the own picture
constexpr Vec2 kTrayFromButton{210, 300};
constexpr float kCanvasHalfWidth = 360;
constexpr float kCanvasHeight = 1280;
constexpr float kPhraseBubbleWidth = 220, kReactionBubbleWidth = 84;

Node* SeatPart(Node& board, const char* part, Player seat) {
  return board.Find(std::string("Content/") + part + "/" + PlayerTag(seat));
}
}  // namespace

const std::vector<ChatItem>& QuickChat::Items() {
  static const std::vector<ChatItem> items{
      {"Good luck!", "", "Good luck!"}, {"Well played!", "", "Well played!"}, {"Oops!", "", "Oops!"},
      {"Hurry up!", "", "Hurry up!"},   {"Thanks!", "", "Thanks!"},           {"Good game!", "", "Good game!"},
      {"", "reaction_smile", "smile"},  {"", "reaction_laugh", "laugh"},      {"", "reaction_sad", "sad"},
      {"", "reaction_wow", "wow"},      {"", "reaction_heart", "heart"},      {"", "star", "star"},
  };
  return items;
}

const ChatItem* QuickChat::Item(int number) {
  const auto& items = Items();
  return number >= 1 && number <= static_cast<int>(items.size()) ? &items[static_cast<std::size_t>(number - 1)] : nullptr;
}

net::RoomClient* QuickChat::Client() const {
  MultiplayerManager* rooms = MultiplayerManager::Instance();
  return rooms ? rooms->Client() : nullptr;
}

void QuickChat::Awake() {
  RegisterAsInstance();
  Node* content = GetNode().Find("Content");
  Node* root = GetWorld().Instantiate("Gameplay/QuickChat", content ? content : &GetNode(), "QuickChat");
  if (!root) {
    LogError("QuickChat: no template Gameplay/QuickChat");
    return;
  }
  root_ = root->AsRef();
  if (Node* b = root->Find("ChatButton")) button_ = b->AsRef();
  if (Node* t = root->Find("Tray")) tray_ = t->AsRef();
  for (int k = 0; k < 4; ++k)
    if (Node* b = root->Find("Bubbles/" + PlayerTag(static_cast<Player>(k))))
      bubbleNodes_[static_cast<std::size_t>(k)] = b->AsRef();
  if (Node* b = button_.Get(); b && b->button) b->button->AddListener([this] { ToggleTray(); });
  for (int number = 1; number <= static_cast<int>(Items().size()); ++number)
    if (Node* item = root->Find("Tray/Item" + std::to_string(number)); item && item->button)
      item->button->AddListener([this, number] {
        if (Send(number))
          if (Node* t = tray_.Get()) t->SetActive(false);
      });
}

void QuickChat::OnEnable() {
  if (MultiplayerManager* rooms = MultiplayerManager::Instance()) {
    rooms->Unsubscribe(this);
    rooms->Subscribe(this);
  }
}

void QuickChat::OnDisable() {
  if (MultiplayerManager* rooms = MultiplayerManager::Instance()) rooms->Unsubscribe(this);
}

void QuickChat::Start() { PlaceParts(); }

bool QuickChat::ShowsOthers() const { return GetWorld().Store().GetInt(kShowKey, 1) != 0; }

bool QuickChat::TrayOpen() const {
  Node* t = tray_.Get();
  return t && t->ActiveSelf();
}

void QuickChat::ToggleTray() {
  if (Node* t = tray_.Get()) t->SetActive(!t->ActiveSelf());
}

double QuickChat::SecondsLeft(Player seat) const {
  const Bubble& b = BubbleOf(seat);
  return b.item ? std::max(0.0, b.shownAt + kBubbleSeconds - GetWorld().Time()) : 0.0;
}

void QuickChat::Update() {
  const double now = GetWorld().Time();
  for (int k = 0; k < 4; ++k) {
    const auto seat = static_cast<Player>(k);
    if (bubbles_[static_cast<std::size_t>(k)].item && now >= bubbles_[static_cast<std::size_t>(k)].shownAt + kBubbleSeconds)
      HideBubble(seat);
  }
  PlaceParts();
  // The button shows once the seats are known, and rests for 2 s after each chat.
  auto* turns = StartOnlineGame::Instance();
  net::RoomClient* client = Client();
  const bool seated = turns && client && client->InRoom() && turns->SeatOfActor(client->LocalActor()).has_value();
  if (Node* b = button_.Get()) {
    if (b->ActiveSelf() != seated) b->SetActive(seated);
    if (b->button) b->button->interactable = !lastSent_ || now >= *lastSent_ + kSendGapSeconds;
  }
  if (!seated)
    if (Node* t = tray_.Get(); t && t->ActiveSelf()) t->SetActive(false);
}

void QuickChat::PlaceParts() {
  // Placed from the panels where they stand now: the board's layout moves them with the screen.
  Node& board = GetNode();
  Node* root = root_.Get();
  if (!root) return;
  const Vec3 origin = root->anchoredPosition;
  // Toward the board on a phone-shaped canvas; on a wide one the seats stand beside the board
  // with their dice below their names, so every bubble goes above its name (and the markers
  // that a top seat has there).
  const bool sideways = GetWorld().Platform().CanvasSize().x > kCanvasHeight;
  for (int k = 0; k < 4; ++k) {
    const auto seat = static_cast<Player>(k);
    Node* bubble = bubbleNodes_[static_cast<std::size_t>(k)].Get();
    Node* panel = SeatPart(board, "PlayerNamePanel", seat);
    if (!bubble || !panel) continue;
    const float rise = sideways ? kBubbleRiseSideways : panel->anchoredPosition.y < 0 ? kBubbleRise : -kBubbleRise;
    bubble->anchoredPosition = {panel->anchoredPosition.x - origin.x, panel->anchoredPosition.y + rise - origin.y, 0};
  }
  Node* picture = SeatPart(board, "ProfilePanel", Player::Player1);
  Node* button = button_.Get();
  if (!picture || !button) return;
  button->anchoredPosition = {picture->anchoredPosition.x - origin.x, picture->anchoredPosition.y - kButtonDrop - origin.y, 0};
  if (Node* tray = tray_.Get()) {
    const float halfCanvas = std::max(kCanvasHalfWidth, GetWorld().Platform().CanvasSize().x / 2);
    const float limit = halfCanvas - tray->size.x / 2 - 8;
    const float x = std::clamp(button->anchoredPosition.x + kTrayFromButton.x, -limit, limit);
    tray->anchoredPosition = {x, button->anchoredPosition.y + kTrayFromButton.y, 0};
  }
}

bool QuickChat::Send(int number) {
  const ChatItem* item = Item(number);
  if (!item) {
    LogWarning("chat " + std::to_string(number) + " is no phrase or reaction: ignored");
    return false;
  }
  const double now = GetWorld().Time();
  if (lastSent_ && now < *lastSent_ + kSendGapSeconds) {
    LogInfo("chat '" + item->name + "' not sent: one chat every " + std::to_string(static_cast<int>(kSendGapSeconds)) + " s");
    return false;
  }
  net::RoomClient* client = Client();
  auto* turns = StartOnlineGame::Instance();
  if (!client || !client->InRoom() || !turns || !turns->SeatOfActor(client->LocalActor())) {
    LogInfo("chat '" + item->name + "' not sent: the seats are not known yet");
    return false;
  }
  // Not cached: a chat is for who is there now, and a later joiner has no use for old ones.
  if (!client->RaiseEvent(kChatEvent, {{kChatKey, static_cast<std::int32_t>(number)}}, false)) {
    LogWarning("chat '" + item->name + "' not sent: the room client cannot send now");
    return false;
  }
  lastSent_ = now;
  ShowBubble(Player::Player1, number);
  return true;
}

bool QuickChat::FirstDropInGap(int sender, DropReason reason) {
  const double now = GetWorld().Time();
  auto [it, fresh] = dropLogged_.try_emplace({sender, reason}, now);
  if (!fresh && now < it->second + kSendGapSeconds) return false;
  it->second = now;
  return true;
}

void QuickChat::OnEvent(std::uint8_t code, const net::Table& data, int sender) {
  if (code != kChatEvent) return;
  // A peer may send anything as often as the service lets it: every drop is told once per
  // sender, reason and 2 s, not once per event.
  net::RoomClient* client = Client();
  auto* turns = StartOnlineGame::Instance();
  const std::optional<Player> seat = turns ? turns->SeatOfActor(sender) : std::nullopt;
  if (!client || !client->Member(sender) || !seat || sender == client->LocalActor()) {
    if (FirstDropInGap(sender, DropReason::NoSeat))
      LogWarning("chat from actor " + std::to_string(sender) + ", who has no seat on this board: dropped");
    return;
  }
  const double now = GetWorld().Time();
  if (auto last = lastTaken_.find(sender); last != lastTaken_.end() && now < last->second + kSendGapSeconds) {
    if (FirstDropInGap(sender, DropReason::TooSoon))
      LogWarning("chat from actor " + std::to_string(sender) + " dropped: one chat every " +
                 std::to_string(static_cast<int>(kSendGapSeconds)) + " s per player");
    return;
  }
  const std::int32_t* number = net::Find<std::int32_t>(data, kChatKey);
  if (!number || !Item(*number)) {
    // Not counted as the sender's chat: it showed nothing.
    if (FirstDropInGap(sender, DropReason::NoItem))
      LogWarning("chat from actor " + std::to_string(sender) + " names no phrase or reaction: ignored");
    return;
  }
  lastTaken_[sender] = now;
  if (!ShowsOthers()) return;  // muted: the switch in the settings
  ShowBubble(*seat, *number);
}

void QuickChat::ShowBubble(Player seat, int number) {
  const ChatItem* item = Item(number);
  if (!item || !IsSeat(seat)) return;
  const auto k = static_cast<std::size_t>(seat);
  bubbles_[k] = {number, GetWorld().Time()};
  Node* bubble = bubbleNodes_[k].Get();
  if (!bubble) return;
  bubble->SetActive(true);
  bubble->size.x = item->text.empty() ? kReactionBubbleWidth : kPhraseBubbleWidth;
  if (Node* text = bubble->Find("Text")) {
    text->SetActive(!item->text.empty());
    if (!text->text) text->text.emplace();
    text->text->text = item->text;
  }
  if (Node* picture = bubble->Find("Picture")) {
    picture->SetActive(!item->picture.empty());
    if (!picture->image) picture->image.emplace();
    picture->image->picture = item->picture;
  }
}

void QuickChat::HideBubble(Player seat) {
  const auto k = static_cast<std::size_t>(seat);
  bubbles_[k] = {};
  if (Node* bubble = bubbleNodes_[k].Get()) bubble->SetActive(false);
}

}  // namespace pondra

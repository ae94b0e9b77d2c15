#include "board_ui/token_motion_look.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "match/board_lookup.h"
#include "match/game_board_point.h"
#include "match/get_current_index.h"
#include "match/player.h"
#include "platform/core/node.h"
#include "platform/core/world.h"

namespace pondra {

namespace {
constexpr float kPi = 3.14159265f;
constexpr float kHopHeight = 9;    // board units a hop lifts the token
constexpr float kHopGrow = 0.18f;  // and how much larger it looks at the top
constexpr float kArcBow = 0.3f;    // a return arc bows out by this share of its length
constexpr double kShakeSeconds = 0.3;
constexpr float kShake = 4;

float Length(Vec2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }
Vec2 Flat(const Vec3& v) { return {v.x, v.y}; }
Vec2 Minus(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
}  // namespace

void TokenMotionLook::Start() {
  Node& root = GetNode();
  if (Node* board = root.Find("Board")) {
    board_ = board->AsRef();
    boardRest_ = board->anchoredPosition;
  }
  if (Node* effects = root.Find("Board/Effects")) effectsParent_ = effects->AsRef();
  for (const char* seat : {"Player1", "Player2", "Player3", "Player4"})
    for (const char* token : {"Token_1", "Token_2", "Token_3", "Token_4"})
      if (Node* t = root.Find(std::string("Board/") + seat + "/" + token))
        tokens_.push_back(
            {t->AsRef(), Flat(t->anchoredPosition), Flat(t->anchoredPosition), 0, Flight::None, t->ActiveInHierarchy()});
  hook_ = GetWorld().AddBeforeDraw([this] { BeforeDraw(); });
}

void TokenMotionLook::OnDestroy() {
  if (hook_) GetWorld().RemoveBeforeDraw(hook_);
  hook_ = 0;
}

void TokenMotionLook::BeforeDraw() {
  double now = GetWorld().Time();
  // Follow runs before the shake is worked out because it may set shakeUntil_; a hit noticed now
  // then shakes the board in this same frame.
  for (auto& w : tokens_) Follow(w, now);
  if (Node* board = board_.Get()) {
    if (now < shakeUntil_) {
      // Falls from 1 to 0 over the shake. With 0.15 s remaining it is 0.5, so the swing reaches at
      // most 2 units instead of 4.
      float left = static_cast<float>((shakeUntil_ - now) / kShakeSeconds);
      board->drawOffset = {kShake * left * std::sin(static_cast<float>(now) * 90.0f), 0};
    } else {
      board->drawOffset = {0, 0};
    }
  }
  AnimateEffects(now);
}

void TokenMotionLook::Follow(Watched& w, double now) {
  Node* token = w.token.Get();
  if (!token) return;
  bool active = token->ActiveInHierarchy();
  // The path index is read only where it matters: a search by type every frame for 16 tokens
  // is the dearer part of this look.
  const GetCurrentIndex* index = nullptr;
  if (w.wasActive && !active) index = token->GetComponent<GetCurrentIndex>();
  if (w.wasActive && !active && index && index->Index == 41 && !token->IsDestroyed()) {
    // Home: the token leaves the board at the centre.
    Burst({0, 0}, "star", Color{255, 214, 64, 255}, 60, 0.7, 1.6f);
    Burst({0, 0}, "circle", Color{255, 255, 255, 200}, 50, 0.45, 2.2f);
    Banner("Home!", Color{63, 163, 77, 255});
  }
  w.wasActive = active;
  Vec2 at = Flat(token->anchoredPosition);
  bool moving = active && GetWorld().Tweens().IsTweening(*token);
  if (!moving) {
    if (w.flight != Flight::None) Land(w);
    w.last = at;
    return;
  }
  if (w.flight == Flight::None) {
    w.from = w.last;
    w.since = now - GetWorld().DeltaTime();
    w.flight = Flight::Walk;
    if (!index) index = token->GetComponent<GetCurrentIndex>();
    GameBoardPoint* points = BoardComponent<GameBoardPoint>(GetNode());
    auto seat = PlayerFromTag(token->Tag());
    Vec3 yard;
    if (index && index->Index == 0 && seat && points && points->PositionOf(*seat, TokenNumber(token->Name()), 0, yard) &&
        Length(Minus(Flat(yard), w.from)) > 1) {
      w.flight = Flight::Return;
      Burst(w.from, "circle", Color{255, 240, 200, 230}, 44, 0.35, 2.4f);
      Burst(w.from, "star", Color{229, 57, 53, 255}, 40, 0.5, 1.2f);
      Banner("Extra roll!", Color{229, 57, 53, 255});
      shakeUntil_ = now + kShakeSeconds;
    }
  }
  token->raisedLayer = kMovingLayer;
  if (w.flight == Flight::Walk) {
    double phase = std::fmod(std::max(0.0, now - w.since), kHopSeconds) / kHopSeconds;
    float lift = std::sin(kPi * static_cast<float>(phase));
    token->drawOffset = {0, kHopHeight * lift};
    token->drawScale = 1 + kHopGrow * lift;
  } else {
    // Along an arc bowed upward from the straight way home, largest half-way.
    GameBoardPoint* points = BoardComponent<GameBoardPoint>(GetNode());
    auto seat = PlayerFromTag(token->Tag());
    Vec3 yard;
    if (seat && points && points->PositionOf(*seat, TokenNumber(token->Name()), 0, yard)) {
      Vec2 way = Minus(Flat(yard), w.from);
      float length = std::max(Length(way), 1.0f);
      float done = std::clamp(1 - Length(Minus(Flat(yard), at)) / length, 0.0f, 1.0f);
      Vec2 side{-way.y / length, way.x / length};
      if (side.y < 0) side = {-side.x, -side.y};
      float bow = std::sin(kPi * done);
      token->drawOffset = {side.x * kArcBow * length * bow, side.y * kArcBow * length * bow};
      token->drawScale = 1 + 0.3f * bow;
    }
  }
  w.last = at;
}

// Runs in the first frame without a tween, and also when the token is deactivated in flight.
// Clearing flight lets the next tween be classified afresh.
void TokenMotionLook::Land(Watched& w) {
  if (Node* token = w.token.Get()) {
    token->raisedLayer.reset();
    token->drawOffset = {0, 0};
    token->drawScale = 1;
  }
  w.flight = Flight::None;
}

void TokenMotionLook::Burst(Vec2 at, const char* picture, Color color, float size, double life, float grow) {
  Node* parent = effectsParent_.Get();
  if (!parent) return;
  Node* n = GetWorld().CreateNode("Burst", parent);
  n->anchoredPosition = {at.x, at.y, 0};
  n->size = {size, size};
  Image image;
  image.picture = picture;
  image.color = color;
  n->image = image;
  n->raisedLayer = kMovingLayer + 1;
  effects_.push_back({n->AsRef(), GetWorld().Time(), life, grow, 0, color.a});
}

void TokenMotionLook::Banner(const char* text, Color color) {
  Node* parent = effectsParent_.Get();
  if (!parent) return;
  Node* n = GetWorld().CreateNode("Banner", parent);
  n->anchoredPosition = {0, 60, 0};
  n->size = {200, 44};
  Image pill;
  pill.picture = "button";
  pill.color = color;
  n->image = pill;
  n->raisedLayer = kMovingLayer + 1;
  Node* label = GetWorld().CreateNode("Text", n);
  label->size = {190, 40};
  Text t;
  t.text = text;
  t.fontSize = 26;
  t.bold = true;
  t.color = Color{255, 255, 255, 255};
  label->text = t;
  // The rise of 24 does more than lift the banner: AnimateEffects tells banners from bursts by a
  // rise above 0.
  effects_.push_back({n->AsRef(), GetWorld().Time(), 1.1, 0.1f, 24, 255});
}

void TokenMotionLook::AnimateEffects(double now) {
  for (auto& e : effects_) {
    Node* n = e.node.Get();
    if (!n) continue;
    float age = static_cast<float>(std::clamp((now - e.born) / e.life, 0.0, 1.0));
    if (age >= 1) {
      GetWorld().Destroy(n);
      // Only the reference is emptied here; the entry is erased after the loop, so the iteration
      // over effects_ stays valid.
      e.node = Ref<Node>();
      continue;
    }
    n->drawScale = 1 + e.grow * age;
    n->drawOffset = {0, e.rise * age};
    // A banner stays opaque for three quarters of its life, then drops: at age 0.9 the fade is
    // 0.4. A burst fades evenly from the start.
    float fade = e.rise > 0 ? std::min(1.0f, (1 - age) * 4) : 1 - age;  // a banner holds, then fades
    if (n->image) n->image->color.a = static_cast<std::uint8_t>(std::lround(e.alpha * fade));
    for (auto& child : n->Children())
      if (child->text) child->text->color.a = static_cast<std::uint8_t>(std::lround(255 * fade));
  }
  effects_.erase(std::remove_if(effects_.begin(), effects_.end(), [](const Effect& e) { return !e.node.Get(); }), effects_.end());
}

}  // namespace pondra

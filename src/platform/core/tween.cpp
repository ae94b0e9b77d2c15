#include "platform/core/tween.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "platform/core/log.h"
#include "platform/core/node.h"
#include "platform/core/pause_table.h"

namespace pondra {

float ApplyEase(Ease ease, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  switch (ease) {
    case Ease::Linear: return t;
    case Ease::OutBack: {
      constexpr float c1 = 1.70158f;
      constexpr float c3 = c1 + 1.0f;
      float u = t - 1.0f;
      return 1.0f + c3 * u * u * u + c1 * u * u;
    }
    case Ease::Default: break;
  }
  return t * (2.0f - t);  // ease-out quadratic: smooth arrival, no overshoot
}

TweenHandle TweenSystem::MoveAnchored(Node& node, Vec3 to, double seconds) {
  return Add(node, TweenProperty::AnchoredPosition, to, seconds);
}
TweenHandle TweenSystem::MoveLocalX(Node& node, float to, double seconds) {
  return Add(node, TweenProperty::LocalX, {to, 0, 0}, seconds);
}
TweenHandle TweenSystem::MoveLocalY(Node& node, float to, double seconds) {
  return Add(node, TweenProperty::LocalY, {0, to, 0}, seconds);
}

double TweenSystem::ClockOf(const Node& node) const {
  double now = now_();
  if (!pauses_ || !pauses_->AnyFrozen()) return now;
  auto since = pauses_->FrozenSince(node);
  return since ? std::min(now, *since) : now;
}

bool TweenSystem::Frozen(Tween& t) {
  if (!pauses_ || !pauses_->AnyFrozen()) return false;
  auto since = pauses_->FrozenSince(*t.nodeKey);
  if (!since) return false;
  if (!t.held) {
    t.held = true;
    t.heldSince = *since;
  }
  return true;
}

void TweenSystem::HoldFrozen() {
  for (auto& t : tweens_)
    if (!t.cancelled && !t.node.expired()) Frozen(t);
}

void TweenSystem::ReleaseThawed(double now) {
  for (auto& t : tweens_) {
    if (!t.held || t.cancelled || t.node.expired()) continue;
    if (pauses_ && pauses_->FrozenSince(*t.nodeKey)) continue;
    t.start += now - t.heldSince;
    t.held = false;
  }
}

TweenHandle TweenSystem::Add(Node& node, TweenProperty property, Vec3 to, double seconds) {
  double now = ClockOf(node);
  // Many tweens can start and stop within one long frame: drop the stopped ones here too (never
  // during the pass, which walks the list by index).
  if (!inPass_ && tweens_.size() >= compactAt_) {
    std::erase_if(tweens_, [](const Tween& t) { return t.cancelled; });
    compactAt_ = std::max<std::size_t>(16, tweens_.size() * 2);
  }
  // A newer tween of the same property takes over: an older one that has already run its time
  // finishes first (so chained steps within one long frame land exactly), the rest stop. The
  // node's own list names its tweens, oldest first; the stopped ones are dropped from it here.
  std::vector<std::function<void()>> finished;
  auto& ids = node.tweenIds_;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    Tween* t = FindTween(ids[i]);
    if (!t || t->nodeKey != &node) continue;
    bool overlaps =
        t->property == property || t->property == TweenProperty::AnchoredPosition || property == TweenProperty::AnchoredPosition;
    if (overlaps) {
      if (Advance(*t, node, now) && t->onComplete) finished.push_back(std::move(t->onComplete));
      t->cancelled = true;
      continue;
    }
    ids[kept++] = ids[i];
  }
  ids.resize(kept);
  for (auto& done : finished) done();
  Tween t;
  t.id = NextTweenId();
  t.node = node.weak_from_this();
  t.nodeKey = &node;
  t.property = property;
  t.from = node.anchoredPosition;
  t.to = property == TweenProperty::AnchoredPosition ? to : node.anchoredPosition;
  if (property == TweenProperty::LocalX) t.to.x = to.x;
  if (property == TweenProperty::LocalY) t.to.y = to.y;
  t.start = now;
  t.duration = std::max(seconds, 0.0);
  Frozen(t);
  std::uint64_t id = t.id;
  tweens_.push_back(std::move(t));
  node.tweenIds_.push_back(id);  // after the callbacks above, which may have started newer ones
  return TweenHandle(this, id);
}

void TweenSystem::ApplyValue(Node& node, TweenProperty property, const Vec3& value) {
  switch (property) {
    case TweenProperty::AnchoredPosition: node.anchoredPosition = value; break;
    case TweenProperty::LocalX: node.anchoredPosition.x = value.x; break;
    case TweenProperty::LocalY: node.anchoredPosition.y = value.y; break;
  }
}

bool TweenSystem::Advance(Tween& t, Node& node, double time) {
  double elapsed = time - t.start;
  if (t.duration <= 0) {
    ApplyValue(node, t.property, t.to);
    return !t.pingPong;
  }
  double cycles = elapsed / t.duration;
  if (!t.pingPong) {
    if (cycles >= 1.0 - 1e-9) {
      ApplyValue(node, t.property, t.to);
      return true;
    }
    ApplyValue(node, t.property, Lerp(t.from, t.to, ApplyEase(t.ease, static_cast<float>(cycles))));
    return false;
  }
  double phase = std::fmod(std::max(cycles, 0.0), 2.0);
  float u = static_cast<float>(phase <= 1.0 ? phase : 2.0 - phase);
  ApplyValue(node, t.property, Lerp(t.from, t.to, ApplyEase(t.ease, u)));
  return false;
}

void TweenSystem::RunPass(double frameTime) {
  // Callbacks may add tweens: walk by index over the tweens that existed when the pass began.
  std::size_t count = tweens_.size();
  inPass_ = true;
  for (std::size_t i = 0; i < count; ++i) {
    if (tweens_[i].cancelled) continue;
    // Alive (a read of its use count, no counted reference: nodes live and die on this thread)
    // and not destroyed; the node is not touched after the callback.
    if (tweens_[i].node.expired() || tweens_[i].nodeKey->IsDestroyed()) {
      tweens_[i].cancelled = true;
      continue;
    }
    Node& node = const_cast<Node&>(*tweens_[i].nodeKey);
    // Standing still: the value of the moment its clock stopped (a tween that had finished by then
    // still finishes).
    double at = Frozen(tweens_[i]) ? tweens_[i].heldSince : frameTime;
    if (Advance(tweens_[i], node, at)) {
      tweens_[i].cancelled = true;
      if (tweens_[i].onComplete) {
        auto done = std::move(tweens_[i].onComplete);
        try {
          done();
        } catch (const std::exception& e) {
          LogError(std::string("tween completion failed: ") + e.what());
        }
      }
    }
  }
  inPass_ = false;
  std::erase_if(tweens_, [](const Tween& t) { return t.cancelled; });
}

void TweenSystem::CancelAll(Node& node) {
  for (std::uint64_t id : node.tweenIds_)
    if (Tween* t = FindTween(id); t && t->nodeKey == &node) t->cancelled = true;
  node.tweenIds_.clear();
}

bool TweenSystem::IsTweening(const Node& node) const {
  for (std::uint64_t id : node.tweenIds_)
    if (const Tween* t = FindTween(id); t && t->nodeKey == &node) return true;
  return false;
}

// The list is in the order the tweens started, and ids grow with every start.
TweenSystem::Tween* TweenSystem::FindTween(std::uint64_t id) {
  // Most look-ups are the options chained on the tween just started, the last in the list.
  if (!tweens_.empty() && tweens_.back().id == id) return tweens_.back().cancelled ? nullptr : &tweens_.back();
  auto it = std::lower_bound(tweens_.begin(), tweens_.end(), id, [](const Tween& t, std::uint64_t v) { return t.id < v; });
  return it != tweens_.end() && it->id == id && !it->cancelled ? &*it : nullptr;
}
const TweenSystem::Tween* TweenSystem::FindTween(std::uint64_t id) const { return const_cast<TweenSystem*>(this)->FindTween(id); }

std::uint64_t TweenSystem::NextTweenId() {
  // Shared by every world (worlds may run on other threads), so an id on a node never names
  // another world's tween.
  static std::atomic<std::uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

TweenHandle& TweenHandle::SetEase(Ease ease) {
  if (auto* t = system_->FindTween(id_)) t->ease = ease;
  return *this;
}
TweenHandle& TweenHandle::SetLoopPingPong() {
  if (auto* t = system_->FindTween(id_)) t->pingPong = true;
  return *this;
}
TweenHandle& TweenHandle::SetOnComplete(std::function<void()> done) {
  if (auto* t = system_->FindTween(id_)) t->onComplete = std::move(done);
  return *this;
}
void TweenHandle::Cancel() {
  if (auto* t = system_->FindTween(id_)) t->cancelled = true;
}
bool TweenHandle::IsRunning() const { return system_->FindTween(id_) != nullptr; }

}  // namespace pondra

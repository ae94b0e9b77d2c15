/*
 * Plays queued messages one at a time: Show adds at the back, while Advance times the front one
 * and drops it once it has had its two seconds.
 */
#include "platform/sdl/toast_overlay.h"

#include <algorithm>

namespace pondra {

void ToastOverlay::Show(const std::string& text) {
  if (text.empty()) return;
  // The same message twice in a row (a repeated failure) shows once.
  if (!queue_.empty() && queue_.back() == text) return;
  if (queue_.size() >= kMaxWaiting) queue_.pop_back();
  queue_.push_back(text);
}

void ToastOverlay::Advance(double seconds) {
  shown_ += std::max(seconds, 0.0);
  while (!queue_.empty() && shown_ >= kShowSeconds) {
    // The remainder carries over: from 0, a step of 4.5 s with three messages queued drops two and
    // leaves the third at 0.5 s.
    shown_ -= kShowSeconds;
    queue_.pop_front();
  }
  if (queue_.empty()) shown_ = 0;
}

const std::string& ToastOverlay::Text() const {
  static const std::string none;
  return queue_.empty() ? none : queue_.front();
}

float ToastOverlay::Opacity() const {
  if (queue_.empty()) return 0;
  double in = shown_ / kFadeSeconds;
  double out = (kShowSeconds - shown_) / kFadeSeconds;
  return static_cast<float>(std::clamp(std::min(in, out), 0.0, 1.0));
}

}  // namespace pondra

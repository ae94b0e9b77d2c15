#pragma once

#include <deque>
#include <string>

namespace pondra {

// The short messages shown over the bottom of the screen, one after another, each for about
// two seconds with a quick fade in and out.
class ToastOverlay {
 public:
  static constexpr double kShowSeconds = 2.0;
  static constexpr double kFadeSeconds = 0.2;
  static constexpr std::size_t kMaxWaiting = 8;  // a burst of the same message is not replayed for long

  void Show(const std::string& text);
  void Advance(double seconds);
  bool Visible() const { return !queue_.empty(); }
  const std::string& Text() const;
  float Opacity() const;  // 0..1 for the one being shown

 private:
  std::deque<std::string> queue_;
  double shown_ = 0;  // seconds the front message has been on screen
};

}  // namespace pondra

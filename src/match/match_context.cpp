#include "match/match_context.h"

#include "platform/core/log.h"

namespace pondra {

namespace {
// No menu: an offline match without sounds whose back button has nowhere to go.
class SilentMatchContext final : public MatchContext {
 public:
  bool IsOnline() const override { return false; }
  void PlaySound(MatchSound) override {}
  void Vibrate() override {}
  std::string SeatName(Player) const override { return {}; }
  void LeaveMatch() override { LogWarning("the board's back button: there is no window stack"); }
};

SilentMatchContext silent;
MatchContext* installed = nullptr;
}  // namespace

Node* MatchContext::OpenBoardWindow(const std::string& /*templatePath*/, const std::string& name, Node* /*parent*/) {
  LogWarning("'" + name + "' cannot open: there is no window stack");
  return nullptr;
}

void MatchContext::CloseButton() { LogWarning("a close button: there is no window stack"); }

void MatchContext::CloseTopWindowNamed(const std::string& /*name*/) {}

// The pointer is kept but not owned, so the context must outlive its use; null brings the silent
// one back.
void SetDefaultMatchContext(MatchContext* context) { installed = context; }

MatchContext& DefaultMatchContext() { return installed ? *installed : silent; }

}  // namespace pondra

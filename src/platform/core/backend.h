#pragma once

#include "platform/core/platform_services.h"

namespace pondra {

struct DrawList;

// One backend serves a world: the device services, the audio and (when it draws) the frame.
// The window backend and the headless backend are the two implementations.
class Backend : public PlatformServices, public AudioOutput {
 public:
  // True when the render pass should build a draw list and hand it to Render.
  virtual bool WantsDrawList() const { return false; }
  virtual void Render(const DrawList& /*frame*/) {}
  // After the end-of-frame routines: pending screenshots are written here.
  virtual void EndOfFrame() {}
};

}  // namespace pondra

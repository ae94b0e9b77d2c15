#pragma once

#include <string>

namespace pondra {

class World;

// What the script console needs of whatever runs the game: the headless fixture, or the window.
class ScriptDriver {
 public:
  virtual ~ScriptDriver() = default;
  virtual World& GetWorld() = 0;
  virtual void RunFrames(int frames) = 0;
  virtual void RunSeconds(double seconds) = 0;
  virtual bool Press(const std::string& path) = 0;
  virtual bool TapAt(float x, float y) = 0;
  virtual bool Type(const std::string& path, const std::string& text) = 0;
  virtual void Back() = 0;
  // Writes the frame just drawn to `file`; false with a message when there is no picture.
  virtual bool Screenshot(const std::string& file, std::string& message) = 0;
  virtual const std::string& LastError() const = 0;
};

}  // namespace pondra

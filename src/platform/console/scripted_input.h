#pragma once

#include <string>

#include "platform/core/math_types.h"

namespace pondra {

class World;

// What a person can do to a world, checked the way the person would find the screen. Each
// queues the input for the next frame, or returns false with `error` saying why it cannot be
// done (no such node, inactive, not interactable, input switched off). The headless fixture and
// the window's script driver both act through these.
bool QueuePress(World& world, const std::string& path, std::string& error);
bool QueueTap(World& world, Vec2 canvasPoint, std::string& error);
bool QueueType(World& world, const std::string& path, const std::string& text, std::string& error);
// The canvas point at the centre of the active node at `path`.
bool NodeCentre(World& world, const std::string& path, Vec2& centre, std::string& error);

}  // namespace pondra

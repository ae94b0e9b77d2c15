#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "platform/core/routine.h"

namespace pondra {

class Node;
class World;

// Game behaviour attached to a node. The world calls, per component:
//   Awake       once, when the node is first active in the hierarchy (right after creation or
//               instantiation of a whole template, so children can be found)
//   OnEnable    after Awake and whenever the node becomes active again
//   Start       once, in the Start pass of the first frame after it became active
//   Update      every frame while active, from the frame after Start
//   OnDisable   when the node becomes inactive or before OnDestroy
//   OnDestroy   at the end of the frame in which the node was destroyed
//   OnPointerDown  a pointer-down hit the node's tap area
class Component : public std::enable_shared_from_this<Component> {
 public:
  Component() = default;
  virtual ~Component();
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnPointerDown() {}
  // Values set on a template ("components": [{"type": "X", ...params}]), before Awake.
  virtual void Configure(const nlohmann::json& params);

  Node& GetNode() const { return *node_; }
  World& GetWorld() const;
  bool IsDestroyed() const { return destroyed_; }
  bool enabled = true;

  // Starts a routine owned by this component: it runs at once up to its first wait, and stops
  // when this component is destroyed.
  RoutineHandle StartRoutine(Routine routine);
  void StopAllRoutines();
  // Runs `action` after `delay` game seconds under `name`; CancelInvoke(name) stops it.
  void Invoke(const std::string& name, double delay, std::function<void()> action);
  void CancelInvoke(const std::string& name);

 private:
  friend class Node;
  friend class World;
  Node* node_ = nullptr;
  bool awoken_ = false;
  bool started_ = false;
  bool enabledCalled_ = false;
  bool destroyed_ = false;
  std::vector<RoutineHandle> routines_;
  std::size_t pruneRoutinesAt_ = 16;
  std::vector<std::pair<std::string, RoutineHandle>> invokes_;
};

}  // namespace pondra

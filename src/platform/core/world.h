#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/backend.h"
#include "platform/core/component.h"
#include "platform/core/input_state.h"
#include "platform/core/key_value_store.h"
#include "platform/core/log.h"
#include "platform/core/node.h"
#include "platform/core/pause_table.h"
#include "platform/core/random_source.h"
#include "platform/core/routine_scheduler.h"
#include "platform/core/scene_manager.h"
#include "platform/core/template_library.h"
#include "platform/core/tween.h"

namespace pondra {

struct WorldConfig {
  std::string name = "main";
  std::filesystem::path dataFolder;  // empty: settings in memory only, no device file
  std::filesystem::path templatesFolder = TemplateLibrary::DefaultFolder();
  std::uint64_t seed = 0x5EED;
};

struct LogEntry {
  LogLevel level;
  std::string text;
};

// One engine world: one running copy of the game with its scene tree, time, routines, tweens,
// random source, settings and backend. Several worlds can run side by side in one process; the
// world being ticked is World::Current(), which is what game code sees.
//
// Frame order of Tick(dt), fixed:
//   1 network poll   2 scene activation   3 input   4 Start of new components   5 Update
//   6 routines       7 tweens             8 render  9 end-of-frame routines and screenshots
//   10 destruction of the objects destroyed during the frame   11 settings saved if changed
class World {
 public:
  World(WorldConfig config, Backend& backend);
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  static World& Current();
  static World* CurrentOrNull();
  // Makes `world` current for a block (set-up code outside Tick).
  class Scope {
   public:
    explicit Scope(World& world);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    World* previous_;
  };

  const std::string& Name() const { return config_.name; }
  const std::filesystem::path& DataFolder() const { return config_.dataFolder; }
  const std::string& DeviceId() const { return deviceId_; }
  std::uint64_t Seed() const { return config_.seed; }  // the random source's seed at the start

  // ---- scene tree
  Node* CreateNode(const std::string& name, Node* parent = nullptr);
  // A window from a template; named `name` when given; under `parent` (nullptr: the scene root).
  Node* Instantiate(const std::string& templatePath, Node* parent = nullptr, const std::string& name = "");
  void Destroy(Node* node);  // takes effect at the end of the frame
  void DontDestroyOnLoad(Node* node);
  Node* Find(const std::string& path) const;  // "MainMenu/Content/Play" from the roots
  Node* FindWithTag(const std::string& tag) const;
  std::vector<Node*> FindAllWithTag(const std::string& tag) const;
  Node& SceneRoot() const { return *sceneRoot_; }
  Node& PersistentRoot() const { return *persistentRoot_; }

  // ---- time (game time; game code never reads a clock)
  double Time() const { return time_; }
  double DeltaTime() const { return deltaTime_; }
  std::uint64_t FrameCount() const { return frame_; }
  // A frame of `dt` seconds advances game time by dt times the time scale.
  void Tick(double dt);
  // How fast game time runs against the time a frame is given: 1 normally, higher while a
  // replay is watched fast. Everything in the world (waits, tweens, DeltaTime) follows it alike.
  void SetTimeScale(double scale) { timeScale_ = scale > 0 ? scale : 1; }
  double TimeScale() const { return timeScale_; }

  // ---- paused subtrees: part of the tree whose game time stands still
  // While a node is paused, the routines of the components on it and below it do not resume and
  // the tweens of those nodes do not advance; the rest of the world runs on. On resume each wait
  // and tween goes on with exactly the time it had left at the pause. Waits that had come due by
  // the moment of the pause still run; a routine or tween started meanwhile counts from that
  // moment. Updates, input and drawing are not affected.
  void SetPaused(Node& node, bool paused);
  // A window stack says which windows lie under another; a node that asked to stand still while
  // covered is paused for as long as it is covered (so the owner decides, the stack need not know).
  void SetCovered(Node& node, bool covered);
  void SetPausedWhileCovered(Node& node, bool pause);
  bool IsPaused(const Node& node) const { return pauses_.FrozenSince(node).has_value(); }

  // ---- facilities
  RoutineScheduler& Routines() { return routines_; }
  TweenSystem& Tweens() { return tweens_; }
  RandomSource& Random() { return random_; }
  KeyValueStore& Store() { return store_; }
  // Shown once per run when the settings file cannot be written.
  static constexpr const char* kSettingsUnsavedToast = "Settings cannot be saved";
  InputState& Input() { return input_; }
  SceneManager& Scenes() { return scenes_; }
  TemplateLibrary& Templates() { return templates_; }
  PlatformServices& Platform() { return backend_; }
  AudioOutput& Audio() { return backend_; }
  Backend& GetBackend() { return backend_; }

  // Class-wide references ("Instance"), held per world.
  template <class T>
  T* GetInstance() const {
    std::size_t slot = InstanceSlot<T>();
    if (slot >= instances_.size()) return nullptr;
    Component* c = instances_[slot].raw;
    // The weak reference first: a destroyed instance is freed at the end of its frame, and its
    // slot is only written again when a new instance registers.
    if (!c || instances_[slot].alive.expired() || c->IsDestroyed()) return nullptr;
    return static_cast<T*>(c);
  }
  // Registers `c` unless a live instance of T is registered; true when `c` is (now) the instance.
  template <class T>
  bool RegisterInstance(T* c) {
    if (T* existing = GetInstance<T>()) return existing == c;
    ReplaceInstance<T>(c);
    return true;
  }
  // Makes `c` the instance of T even while another is live (classes whose latest object wins).
  template <class T>
  void ReplaceInstance(T* c) {
    std::size_t slot = InstanceSlot<T>();
    if (slot >= instances_.size()) instances_.resize(slot + 1);
    instances_[slot] = {c, c->weak_from_this()};
  }

  // Called in the network-poll step of every frame (the room client polls its event loop here).
  int AddPoller(std::function<void()> poll);
  void RemovePoller(int id);
  // Called after the tweens of every frame, just before it is drawn: looks that follow where
  // things have moved to in this very frame (a token lifted while it walks).
  int AddBeforeDraw(std::function<void()> look);
  void RemoveBeforeDraw(int id);

  // Log lines written while this world was current (newest last, the last 4000 kept).
  void RecordLog(LogLevel level, const std::string& line);
  const std::vector<LogEntry>& Logs() const { return logs_; }
  bool HasLogLine(const std::string& text) const;

  // The input field that typed keys go to (a pointer-down on it focuses it), or nullptr.
  Node* FocusedInput() const { return focusedInputRef_.expired() ? nullptr : focusedInput_; }

  bool QuitRequested() const { return quit_; }
  void RequestQuit() { quit_ = true; }

  // Building blocks used by Node.
  void OnComponentAttached(Node& node, Component& component);
  void OnActiveInHierarchyChanged(Node& node, bool active);
  std::size_t ComponentCount() const { return components_.size(); }

 private:
  void ActivateScene();
  void DispatchInput();
  void ClickButton(Node& node);
  // Destroyed during this frame, itself or through an ancestor: it is still drawn and readable
  // until the frame ends, but takes no more input (a second tap on a window's close button in the
  // frame that closed it must not reach the window below).
  static bool BeingDestroyed(const Node& node);
  void RunStartPass();
  void RunUpdatePass();
  void DestroyPending();
  void SaveSettings();
  void DestroyTree(Node& node);  // without leaving the parent's list of children
  void DestroyChildren(Node& parent);
  void DropDestroyedChildren(Node& parent);
  void CallSafely(Component& c, const char* what, void (Component::*method)());
  void ApplyPauseChange(PauseTable::Change change);

  WorldConfig config_;
  Backend& backend_;
  std::string deviceId_;
  double time_ = 0;
  double deltaTime_ = 0;
  double timeScale_ = 1;
  std::uint64_t frame_ = 0;
  bool quit_ = false;
  bool ticking_ = false;
  bool toldSettingsUnsaved_ = false;

  PauseTable pauses_;
  RoutineScheduler routines_;
  TweenSystem tweens_;
  RandomSource random_;
  KeyValueStore store_;
  InputState input_;
  SceneManager scenes_;
  TemplateLibrary templates_;

  std::shared_ptr<Node> sceneRoot_;
  std::shared_ptr<Node> persistentRoot_;
  // Every component, in the order attached; the plain pointer is only read while the weak
  // reference says it is alive, so the passes skip the ones they will not call without taking
  // a counted reference.
  struct ComponentEntry {
    std::weak_ptr<Component> weak;
    Component* raw;
  };
  std::vector<ComponentEntry> components_;
  std::vector<std::weak_ptr<Node>> pendingDestroy_;
  struct InstanceEntry {
    Component* raw = nullptr;
    std::weak_ptr<Component> alive;
  };
  // Each class with an Instance gets a small number of its own, so a lookup is one index.
  static std::size_t NextInstanceSlot();
  template <class T>
  static std::size_t InstanceSlot() {
    static const std::size_t slot = NextInstanceSlot();
    return slot;
  }
  std::vector<InstanceEntry> instances_;
  std::map<int, std::function<void()>> pollers_;
  int nextPoller_ = 1;
  std::map<int, std::function<void()>> beforeDraw_;
  std::vector<int> beforeDrawIds_;  // the pass's snapshot, kept to need no allocation a frame
  std::vector<LogEntry> logs_;
  Node* focusedInput_ = nullptr;
  std::weak_ptr<Node> focusedInputRef_;
};

// Base for classes with one live object per world, reached through Instance():
//   class Gameplay : public Component, public ClassInstance<Gameplay> { void Start() override { RegisterAsInstance(); } };
template <class T>
class ClassInstance {
 public:
  static T* Instance() {
    World* w = World::CurrentOrNull();
    return w ? w->GetInstance<T>() : nullptr;
  }

 protected:
  bool RegisterAsInstance() {
    World* w = World::CurrentOrNull();
    return w && w->RegisterInstance<T>(static_cast<T*>(this));
  }
  void ReplaceAsInstance() {
    if (World* w = World::CurrentOrNull()) w->ReplaceInstance<T>(static_cast<T*>(this));
  }
};

}  // namespace pondra

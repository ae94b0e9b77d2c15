#include "platform/core/world.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "platform/core/component.h"
#include "platform/core/data_folder.h"
#include "platform/core/draw_list.h"
#include "platform/core/utf8.h"

namespace pondra {

namespace {
// One pointer per thread, so a world made current on one thread is not current on another.
thread_local World* currentWorld = nullptr;

// __cxa_demangle returns a malloc'ed buffer, which the caller must release with free. When it
// fails, the raw typeid name is used, and free on a null pointer does nothing.
std::string TypeName(const Component& c) {
  int status = 0;
  char* name = abi::__cxa_demangle(typeid(c).name(), nullptr, nullptr, &status);
  std::string result = status == 0 && name ? name : typeid(c).name();
  std::free(name);
  return result;
}

KeyValueStore MakeStore(const std::filesystem::path& folder) {
  if (folder.empty()) return KeyValueStore();
  return KeyValueStore(folder / "settings.json");
}

// What an input field keeps of `text`: broken bytes mended, at most its limit in characters.
std::string FieldText(const InputField& field, const std::string& text) {
  // Mending comes first, so a replacement character counts toward the limit like any other. With a
  // limit of 3, "abcd" is kept as "abc"; a limit of 0 or less means no limit.
  std::string valid = ValidUtf8(text);
  if (field.characterLimit <= 0) return valid;
  return Utf8Prefix(valid, static_cast<std::size_t>(field.characterLimit));
}
}  // namespace

// Members are built in the order the class declares them: config_ comes first, so the seed and the
// templates folder are read from it and not from the moved-from parameter. The tween clock
// captures this and reads time_ anew at each call.
World::World(WorldConfig config, Backend& backend)
    : config_(std::move(config)),
      backend_(backend),
      routines_(time_, frame_),
      tweens_([this] { return time_; }),
      random_(config_.seed),
      templates_(config_.templatesFolder) {
  Scope scope(*this);
  routines_.UsePauses(&pauses_);
  tweens_.UsePauses(&pauses_);
  store_ = MakeStore(config_.dataFolder);
  deviceId_ = config_.dataFolder.empty() ? "headless-" + config_.name : LoadOrCreateDeviceId(config_.dataFolder);
  sceneRoot_ = std::make_shared<Node>(*this, "<scene>");
  persistentRoot_ = std::make_shared<Node>(*this, "<persistent>");
  // The roots have no parent to take the active state from, so it is set by hand.
  // OnComponentAttached wakes a component at once only on a node that is active in the hierarchy.
  sceneRoot_->activeInHierarchy_ = true;
  persistentRoot_->activeInHierarchy_ = true;
}

World::~World() {
  Scope scope(*this);
  if (store_.ChangedSinceLastAttempt()) store_.Save();  // a file that just failed is not tried again
  // Components may stop routines while they go, so the tree goes before the scheduler.
  for (auto* root : {sceneRoot_.get(), persistentRoot_.get()}) DestroyChildren(*root);
}

// The counter is shared by all worlds of the process, so a class has the same slot number in each
// of them, while every world keeps its own instances_ list.
std::size_t World::NextInstanceSlot() {
  static std::size_t next = 0;
  return next++;
}

World& World::Current() {
  if (!currentWorld) throw std::logic_error("no engine world is current");
  return *currentWorld;
}
World* World::CurrentOrNull() { return currentWorld; }
// Scopes nest: each remembers the world that was current before it and puts it back, also when the
// block is left by an exception.
World::Scope::Scope(World& world) : previous_(currentWorld) { currentWorld = &world; }
World::Scope::~Scope() { currentWorld = previous_; }

// ---------------------------------------------------------------- tree

Node* World::CreateNode(const std::string& name, Node* parent) {
  auto node = std::make_shared<Node>(*this, name);
  node->SetParent(parent ? parent : sceneRoot_.get());
  return node.get();
}

Node* World::Instantiate(const std::string& templatePath, Node* parent, const std::string& name) {
  // The new node is named before it joins the tree, so whatever joining sets off already sees the
  // final name.
  std::shared_ptr<Node> node = templates_.Build(*this, templatePath);
  if (!node) return nullptr;
  if (!name.empty()) node->SetName(name);
  node->SetParent(parent ? parent : sceneRoot_.get());
  return node.get();
}

void World::Destroy(Node* node) {
  // A second call for the same node is ignored, so it is queued once. The queue holds weak
  // references and does not keep the node alive.
  if (!node || node->pendingDestroy_ || node->destroyed_) return;
  node->pendingDestroy_ = true;
  pendingDestroy_.push_back(node->weak_from_this());
}

void World::DontDestroyOnLoad(Node* node) {
  if (!node) return;
  // Climbs to the topmost ancestor below a root, because that whole subtree is what persists. For
  // a Button in Panel in Menu under the scene root, Menu is moved.
  Node* root = node;
  while (root->parent_ && root->parent_ != sceneRoot_.get() && root->parent_ != persistentRoot_.get()) root = root->parent_;
  root->persistent_ = true;
  if (root->parent_ != persistentRoot_.get()) root->SetParent(persistentRoot_.get());
}

// The scene is searched before the persistent tree, so the scene's node wins when both have the
// path. A result that is the root itself counts as not found.
Node* World::Find(const std::string& path) const {
  for (auto* root : {sceneRoot_.get(), persistentRoot_.get()})
    if (Node* n = root->Find(path); n && n != root) return n;
  return nullptr;
}

namespace {
// Walks depth first, a parent before its children. The starting node is not tested, and a
// destroyed child is skipped with everything below it.
void CollectTagged(Node& node, const std::string& tag, std::vector<Node*>& out, bool firstOnly) {
  for (auto& child : node.Children()) {
    if (firstOnly && !out.empty()) return;
    if (child->IsDestroyed()) continue;
    if (child->Tag() == tag) out.push_back(child.get());
    CollectTagged(*child, tag, out, firstOnly);
  }
}
}  // namespace

Node* World::FindWithTag(const std::string& tag) const {
  std::vector<Node*> found;
  for (auto* root : {sceneRoot_.get(), persistentRoot_.get()}) {
    CollectTagged(*root, tag, found, true);
    if (!found.empty()) return found.front();
  }
  return nullptr;
}

std::vector<Node*> World::FindAllWithTag(const std::string& tag) const {
  std::vector<Node*> found;
  for (auto* root : {sceneRoot_.get(), persistentRoot_.get()}) CollectTagged(*root, tag, found, false);
  return found;
}

// ---------------------------------------------------------------- lifecycle

void World::CallSafely(Component& c, const char* what, void (Component::*method)()) {
  try {
    (c.*method)();
  } catch (const std::exception& e) {
    LogError(TypeName(c) + "." + what + " on '" + c.GetNode().Path() + "' failed: " + e.what());
  } catch (...) {
    LogError(TypeName(c) + "." + what + " on '" + c.GetNode().Path() + "' failed");
  }
}

void World::OnComponentAttached(Node& node, Component& component) {
  // The component is listed even when its node is inactive; its Awake then comes from
  // OnActiveInHierarchyChanged when the node becomes active.
  components_.push_back({component.weak_from_this(), &component});
  if (!node.activeInHierarchy_) return;
  Scope scope(*this);
  // Set before the call, so that Awake switching the node off and on again cannot run it a second
  // time, and an Awake that throws is not retried.
  component.awoken_ = true;
  CallSafely(component, "Awake", &Component::Awake);
  if (component.enabled && !component.destroyed_) {
    component.enabledCalled_ = true;
    CallSafely(component, "OnEnable", &Component::OnEnable);
  }
}

void World::OnActiveInHierarchyChanged(Node& node, bool active) {
  Scope scope(*this);
  // A copy, since a callback may attach components to this node. Those are not in the copy and are
  // woken by OnComponentAttached.
  auto components = node.components_;
  for (auto& c : components) {
    if (c->destroyed_) continue;
    if (active) {
      if (!c->awoken_) {
        c->awoken_ = true;
        CallSafely(*c, "Awake", &Component::Awake);
      }
      // enabledCalled_ keeps OnEnable and OnDisable in pairs. Awake may just have disabled or
      // destroyed the component, so both are checked again here.
      if (c->enabled && !c->enabledCalled_ && !c->destroyed_) {
        c->enabledCalled_ = true;
        CallSafely(*c, "OnEnable", &Component::OnEnable);
      }
    } else if (c->enabledCalled_) {
      c->enabledCalled_ = false;
      CallSafely(*c, "OnDisable", &Component::OnDisable);
    }
  }
}

// Siblings leave their parent's list together, in one pass, so destroying a node with many
// children (or many nodes of one parent) takes time in proportion to their number.
void World::DestroyChildren(Node& parent) {
  // The copy keeps the children alive and the loop valid while OnDisable and OnDestroy change the
  // tree.
  auto children = parent.children_;
  for (auto& child : children) DestroyTree(*child);
  DropDestroyedChildren(parent);
}

void World::DropDestroyedChildren(Node& parent) {
  std::erase_if(parent.children_, [](const std::shared_ptr<Node>& c) {
    if (!c->destroyed_) return false;
    // Someone else may still hold the child, and its plain parent pointer would dangle once the
    // parent is freed.
    c->parent_ = nullptr;
    return true;
  });
}

void World::DestroyTree(Node& node) {
  if (node.destroyed_) return;
  auto self = node.shared_from_this();
  // Children go first, so a component's OnDestroy runs when the nodes below it are already gone.
  DestroyChildren(node);
  for (auto& c : node.components_) {
    if (c->destroyed_) continue;
    if (c->enabledCalled_) {
      c->enabledCalled_ = false;
      CallSafely(*c, "OnDisable", &Component::OnDisable);
    }
    // A component that was never awoken gets no OnDestroy. destroyed_ is set only afterwards, so
    // during its own OnDestroy the component is not yet marked as gone.
    if (c->awoken_) CallSafely(*c, "OnDestroy", &Component::OnDestroy);
    c->destroyed_ = true;
    c->StopAllRoutines();
  }
  tweens_.CancelAll(node);
  if (focusedInput_ == &node) focusedInput_ = nullptr;
  node.destroyed_ = true;
  node.activeInHierarchy_ = false;
}

void World::DestroyPending() {
  // OnDisable and OnDestroy may call Destroy again. Those nodes land in the emptied queue and are
  // handled by another round in the same frame.
  while (!pendingDestroy_.empty()) {
    auto pending = std::move(pendingDestroy_);
    pendingDestroy_.clear();
    std::vector<std::shared_ptr<Node>> parents;
    for (auto& weak : pending) {
      auto node = weak.lock();
      if (!node || node->destroyed_) continue;
      if (node->parent_) parents.push_back(node->parent_->shared_from_this());
      DestroyTree(*node);
    }
    // Duplicates are dropped so that each parent's list is swept once: ten destroyed siblings cost
    // one pass, not ten.
    std::sort(parents.begin(), parents.end());
    parents.erase(std::unique(parents.begin(), parents.end()), parents.end());
    for (auto& parent : parents) DropDestroyedChildren(*parent);
  }
  // The weak reference must be tested first, because raw may be read only while the component is
  // alive.
  std::erase_if(components_, [](const ComponentEntry& e) { return e.weak.expired() || e.raw->destroyed_; });
  // A paused node destroyed: whatever stood still only under it runs again.
  if (pauses_.Sweep()) ApplyPauseChange(PauseTable::Change::Resumed);
}

// ---------------------------------------------------------------- paused subtrees

void World::SetPaused(Node& node, bool paused) { ApplyPauseChange(pauses_.Set(node, PauseTable::Flag::Direct, paused, time_)); }

void World::SetCovered(Node& node, bool covered) {
  ApplyPauseChange(pauses_.Set(node, PauseTable::Flag::Covered, covered, time_));
}

void World::SetPausedWhileCovered(Node& node, bool pause) {
  ApplyPauseChange(pauses_.Set(node, PauseTable::Flag::PauseWhileCovered, pause, time_));
}

// The pause table has already changed by the time this runs. Any change other than Paused or
// Resumed leaves routines and tweens as they are.
void World::ApplyPauseChange(PauseTable::Change change) {
  if (change == PauseTable::Change::Paused) {
    routines_.HoldFrozen();
    tweens_.HoldFrozen();
  } else if (change == PauseTable::Change::Resumed) {
    routines_.ReleaseThawed(time_);
    tweens_.ReleaseThawed(time_);
  }
}

// ---------------------------------------------------------------- frame

void World::ActivateScene() {
  if (scenes_.pendingIndex_ < 0) return;
  int index = scenes_.pendingIndex_;
  auto load = std::move(scenes_.pending_);
  // The request is taken and cleared before anything else runs, so a LoadSceneAsync called from
  // OnDestroy or onLoaded stays pending for the next frame.
  scenes_.pendingIndex_ = -1;
  auto& scene = scenes_.scenes_[static_cast<std::size_t>(index)];
  // The old scene goes at once, without the end-of-frame queue. Nodes under the persistent root
  // are untouched.
  DestroyChildren(*sceneRoot_);
  scenes_.active_ = scene.name;
  scenes_.activeIndex_ = index;
  if (!scene.templatePath.empty()) {
    if (auto content = templates_.Build(*this, scene.templatePath)) {
      // The scene file's top node is only a holder: its children become the scene's objects.
      // Taken out of the holder's list all at once: one by one would cost a search each.
      auto objects = std::move(content->children_);
      content->children_.clear();
      for (auto& object : objects) {
        object->parent_ = nullptr;
        object->SetParent(sceneRoot_.get());
      }
    }
  }
  LogInfo("scene '" + scene.name + "' loaded");
  if (scene.onLoaded) {
    try {
      scene.onLoaded(*this);
    } catch (const std::exception& e) {
      LogError("scene '" + scene.name + "' set-up failed: " + e.what());
    }
  }
  // Marked done after the content and the set-up, also when the set-up threw a standard exception
  // and was logged.
  if (load) load->isDone = true;
}

void World::DispatchInput() {
  input_.SetBackThisFrame(false);
  input_.ClearKeysThisFrame();
  for (auto& event : input_.TakeQueued()) {
    if (std::holds_alternative<BackKey>(event)) {
      input_.SetBackThisFrame(true);
      continue;
    }
    if (!input_.UiEnabled()) continue;
    if (auto* key = std::get_if<KeyPressed>(&event)) {
      input_.AddKeyThisFrame(key->key);
      continue;
    }
    if (auto* typeInto = std::get_if<TypeNode>(&event)) {
      auto node = typeInto->node.lock();
      if (!node || node->destroyed_ || !node->activeInHierarchy_ || !node->inputField || !node->inputField->editable) continue;
      auto& in = *node->inputField;
      in.text = FieldText(in, typeInto->text);
      auto changed = in.onValueChanged;
      for (auto& h : changed) h(in.text);
      auto ended = in.onEndEdit;
      for (auto& h : ended) h(in.text);
      continue;
    }
    if (auto* down = std::get_if<PointerDown>(&event)) {
      Node* target = HitTest(*this, down->canvasPoint);
      focusedInput_ = nullptr;
      if (!target || BeingDestroyed(*target)) continue;
      auto keep = target->shared_from_this();
      if (target->inputField) {
        focusedInput_ = target;
        focusedInputRef_ = keep;
      }
      if (target->button) {
        ClickButton(*target);
        continue;
      }
      if (target->tapArea && target->tapArea->enabled) {
        auto components = target->components_;
        for (auto& c : components)
          if (!c->destroyed_ && c->enabled) CallSafely(*c, "OnPointerDown", &Component::OnPointerDown);
      }
      continue;
    }
    Node* field = focusedInputRef_.expired() ? nullptr : focusedInput_;
    if (!field || !field->inputField || !field->inputField->editable || !field->ActiveInHierarchy()) {
      if (std::holds_alternative<KeyEnter>(event)) input_.AddKeyThisFrame("enter");
      continue;
    }
    auto& in = *field->inputField;
    if (auto* typed = std::get_if<TextTyped>(&event)) {
      in.text = FieldText(in, in.text + typed->text);
    } else if (std::holds_alternative<KeyBackspace>(event)) {
      if (in.text.empty()) continue;
      // Remove one whole UTF-8 character.
      std::size_t cut = in.text.size() - 1;
      while (cut > 0 && (static_cast<unsigned char>(in.text[cut]) & 0xC0) == 0x80) --cut;
      in.text.erase(cut);
    } else if (std::holds_alternative<KeyEnter>(event)) {
      auto handlers = in.onEndEdit;
      for (auto& h : handlers) h(in.text);
      continue;
    }
    auto handlers = in.onValueChanged;
    for (auto& h : handlers) h(in.text);
  }
}

bool World::BeingDestroyed(const Node& node) {
  for (const Node* n = &node; n; n = n->parent_)
    if (n->pendingDestroy_ || n->destroyed_) return true;
  return false;
}

void World::ClickButton(Node& node) {
  auto keep = node.shared_from_this();
  auto handlers = node.button->interactable ? node.button->onClick : node.button->onRefused;
  for (auto& h : handlers) {
    try {
      h();
    } catch (const std::exception& e) {
      LogError("click handler of '" + node.Path() + "' failed: " + e.what());
    }
  }
}

// The passes walk the list by index over the components that existed when they began: a
// component added meanwhile only appends (and waits for the next frame), and the list is only
// swept at the end of the frame, so no copy of it is needed.
void World::RunStartPass() {
  std::size_t count = components_.size();
  for (std::size_t i = 0; i < count; ++i) {
    const ComponentEntry& e = components_[i];
    if (e.weak.expired()) continue;
    const Component* r = e.raw;
    if (r->destroyed_ || r->started_ || !r->awoken_ || !r->enabled) continue;
    if (!r->node_->activeInHierarchy_ || r->node_->destroyed_) continue;
    // Do not use e after the call below: Start may attach a component, and the growing vector can
    // move its entries.
    auto c = e.weak.lock();  // held while it runs
    c->started_ = true;
    CallSafely(*c, "Start", &Component::Start);
  }
}

void World::RunUpdatePass() {
  std::size_t count = components_.size();
  for (std::size_t i = 0; i < count; ++i) {
    const ComponentEntry& e = components_[i];
    if (e.weak.expired()) continue;
    const Component* r = e.raw;
    // Update requires started_, so a component attached during input gets Start and Update in the
    // same frame, while one attached during Update waits for the next.
    if (r->destroyed_ || !r->started_ || !r->enabled) continue;
    if (!r->node_->activeInHierarchy_ || r->node_->destroyed_) continue;
    auto c = e.weak.lock();  // held while it runs
    CallSafely(*c, "Update", &Component::Update);
  }
}

void World::Tick(double dt) {
  if (ticking_) {
    LogError("World::Tick called from inside a frame; ignored");
    return;
  }
  Scope scope(*this);
  ticking_ = true;
  deltaTime_ = std::max(dt, 0.0) * timeScale_;
  time_ += deltaTime_;
  ++frame_;
  double frameTime = time_;

  for (auto& [id, poll] : std::map<int, std::function<void()>>(pollers_)) {
    try {
      poll();
    } catch (const std::exception& e) {
      LogError(std::string("network poll failed: ") + e.what());
    }
  }
  ActivateScene();
  DispatchInput();
  RunStartPass();
  RunUpdatePass();
  routines_.RunFramePass(frameTime);
  time_ = frameTime;
  tweens_.RunPass(frameTime);
  // The looks there were when the pass began, each by its id: one removed meanwhile is skipped,
  // one added waits for the next frame.
  beforeDrawIds_.clear();
  for (auto& [id, look] : beforeDraw_) beforeDrawIds_.push_back(id);
  for (int id : beforeDrawIds_) {
    auto it = beforeDraw_.find(id);
    if (it == beforeDraw_.end()) continue;
    std::function<void()> look = it->second;  // kept while it runs, whatever it removes
    try {
      look();
    } catch (const std::exception& e) {
      LogError(std::string("a look before drawing failed: ") + e.what());
    }
  }
  if (backend_.WantsDrawList()) {
    DrawList list;
    BuildDrawList(*this, list);
    backend_.Render(list);
  }
  routines_.RunEndOfFramePass();
  backend_.EndOfFrame();
  DestroyPending();
  SaveSettings();
  ticking_ = false;
}

// ---------------------------------------------------------------- misc

void World::SaveSettings() {
  // Leaves quietly when nothing changed, when the save worked, or when the player was already
  // told. Only the first failed save shows the toast.
  if (!store_.ChangedSinceLastAttempt() || store_.Save() || toldSettingsUnsaved_) return;
  toldSettingsUnsaved_ = true;
  backend_.ShowToast(kSettingsUnsavedToast);
}

std::shared_ptr<SceneLoad> SceneManager::LoadSceneAsync(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= scenes_.size()) {
    LogError("no scene with index " + std::to_string(index));
    return nullptr;
  }
  // Only the latest request is kept, so a second call before the next activation replaces the
  // first.
  pendingIndex_ = index;
  pending_ = std::make_shared<SceneLoad>();
  pending_->sceneName = scenes_[static_cast<std::size_t>(index)].name;
  return pending_;
}

std::shared_ptr<SceneLoad> SceneManager::LoadSceneAsync(const std::string& name) {
  for (std::size_t i = 0; i < scenes_.size(); ++i)
    if (scenes_[i].name == name) return LoadSceneAsync(static_cast<int>(i));
  LogError("no scene named '" + name + "'");
  return nullptr;
}

int World::AddPoller(std::function<void()> poll) {
  // Pollers and before-draw looks draw their ids from the same counter, so an id is never shared
  // between the two maps.
  int id = nextPoller_++;
  pollers_[id] = std::move(poll);
  return id;
}

void World::RemovePoller(int id) { pollers_.erase(id); }

int World::AddBeforeDraw(std::function<void()> look) {
  int id = nextPoller_++;
  beforeDraw_[id] = std::move(look);
  return id;
}

void World::RemoveBeforeDraw(int id) { beforeDraw_.erase(id); }

void World::RecordLog(LogLevel level, const std::string& line) {
  logs_.push_back({level, line});
  // The oldest lines go in a block: the 4001st entry leaves 3001, so the costly shift of the
  // vector happens once per 1000 lines and not at each one.
  if (logs_.size() > 4000) logs_.erase(logs_.begin(), logs_.begin() + 1000);
}

bool World::HasLogLine(const std::string& text) const {
  return std::any_of(logs_.begin(), logs_.end(), [&](const LogEntry& e) { return e.text.find(text) != std::string::npos; });
}

}  // namespace pondra

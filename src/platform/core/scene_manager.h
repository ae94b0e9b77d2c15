#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pondra {

class World;

struct SceneLoad {
  std::string sceneName;
  bool isDone = false;
};

// The scenes of the game by index and name. Loading is asynchronous: a load asked for in one
// frame happens at the start of the next, replacing every scene object that is not persistent.
class SceneManager {
 public:
  struct Scene {
    std::string name;
    std::string templatePath;              // its objects, instantiated under the scene root
    std::function<void(World&)> onLoaded;  // code run once the objects exist
  };
  void AddScene(Scene scene) { scenes_.push_back(std::move(scene)); }
  std::shared_ptr<SceneLoad> LoadSceneAsync(int index);
  std::shared_ptr<SceneLoad> LoadSceneAsync(const std::string& name);
  const std::string& ActiveSceneName() const { return active_; }
  int ActiveSceneIndex() const { return activeIndex_; }
  std::size_t Count() const { return scenes_.size(); }

 private:
  friend class World;
  std::vector<Scene> scenes_;
  std::string active_;
  int activeIndex_ = -1;
  int pendingIndex_ = -1;
  std::shared_ptr<SceneLoad> pending_;
};

}  // namespace pondra

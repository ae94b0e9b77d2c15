#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace pondra {

class Component;
class Node;
class World;

// Component types that templates may name: {"type": "WindowTransition", ...params}.
class ComponentRegistry {
 public:
  using Factory = std::function<std::shared_ptr<Component>()>;
  static ComponentRegistry& Global();
  template <class T>
  void Register(const std::string& type) {
    factories_[type] = [] { return std::make_shared<T>(); };
  }
  std::shared_ptr<Component> Create(const std::string& type) const;
  bool Has(const std::string& type) const { return factories_.count(type) > 0; }

 private:
  std::map<std::string, Factory> factories_;
};

// UI templates by resource path: "MainMenu/Confirmation" is <assets>/templates/MainMenu/Confirmation.json.
// Files are parsed once and kept. A missing or malformed template is logged with its path (and the
// line, for syntax errors) and yields nothing.
class TemplateLibrary {
 public:
  explicit TemplateLibrary(std::filesystem::path templatesFolder);
  // Builds a detached node tree (not yet in the scene); nullptr on any error.
  std::shared_ptr<Node> Build(World& world, const std::string& resourcePath);
  bool Exists(const std::string& resourcePath) const;
  const std::filesystem::path& Folder() const { return folder_; }
  // The default folder: $PONDRA_ASSETS/templates, else the installed or source assets folder.
  static std::filesystem::path DefaultFolder();

 private:
  const nlohmann::json* Load(const std::string& resourcePath);
  std::shared_ptr<Node> BuildNode(World& world, const nlohmann::json& spec, const std::string& resourcePath, int depth);

  std::filesystem::path folder_;
  std::map<std::string, std::unique_ptr<nlohmann::json>> cache_;  // null entry: known bad
};

}  // namespace pondra

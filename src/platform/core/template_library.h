#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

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
// Files are read once and kept as prepared node trees, so creating a window only copies them. A
// missing or malformed template is logged with its path (and the line, for syntax errors) and
// yields nothing; so is one nested deeper than kMaxJsonNesting levels or including templates
// more than 16 deep.
class TemplateLibrary {
 public:
  explicit TemplateLibrary(std::filesystem::path templatesFolder);
  ~TemplateLibrary();
  // Builds a detached node tree (not yet in the scene); nullptr on any error.
  std::shared_ptr<Node> Build(World& world, const std::string& resourcePath);
  bool Exists(const std::string& resourcePath) const;
  const std::filesystem::path& Folder() const { return folder_; }
  // The default folder: "templates" in the program's assets folder (see assets_folder.h).
  static std::filesystem::path DefaultFolder();

 private:
  // A template node ready to copy: its looks (a detached node without children or components),
  // the components to attach with their settings, and its children.
  struct Prototype {
    std::shared_ptr<Node> looks;
    std::vector<const nlohmann::json*> components;
    std::vector<Prototype> children;
  };
  struct Prepared;  // the parsed file and its prototype
  const Prepared* Load(World& world, const std::string& resourcePath, int depth);
  Prototype Prepare(World& world, const nlohmann::json& spec, int depth);
  static Prototype Copy(World& world, const Prototype& from);
  std::shared_ptr<Node> Instantiate(World& world, const Prototype& proto);

  std::filesystem::path folder_;
  std::map<std::string, std::unique_ptr<Prepared>> cache_;  // null entry: known bad
};

}  // namespace pondra

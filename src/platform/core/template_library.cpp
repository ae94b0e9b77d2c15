#include "platform/core/template_library.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/core/assets_folder.h"
#include "platform/core/audio_source.h"
#include "platform/core/bounded_json.h"
#include "platform/core/component.h"
#include "platform/core/log.h"
#include "platform/core/node.h"
#include "platform/core/world.h"

namespace pondra {

using nlohmann::json;

// Built on the first call, with AudioSource already registered. The reference is mutable, so other
// component types are added by calling Register on it, which has to happen before a template
// naming them is instantiated.
ComponentRegistry& ComponentRegistry::Global() {
  static ComponentRegistry registry = [] {
    ComponentRegistry r;
    r.Register<AudioSource>("AudioSource");
    return r;
  }();
  return registry;
}

// Null for an unregistered type; Instantiate turns that into an error naming the node.
std::shared_ptr<Component> ComponentRegistry::Create(const std::string& type) const {
  auto it = factories_.find(type);
  return it == factories_.end() ? nullptr : it->second();
}

// A template that includes this one copies its component pointers too, so an entry must stay in
// the cache as long as any entry built from it.
struct TemplateLibrary::Prepared {
  std::unique_ptr<json> document;  // owns the component settings the prototype points at
  Prototype root;
};

TemplateLibrary::TemplateLibrary(std::filesystem::path templatesFolder) : folder_(std::move(templatesFolder)) {}
// Defined here because destroying the cache needs the complete Prepared type, which the header
// only declares.
TemplateLibrary::~TemplateLibrary() = default;

std::filesystem::path TemplateLibrary::DefaultFolder() { return ProgramAssetsFolder() / "templates"; }

// The error code overload makes a file system failure read as false instead of throwing. True says
// only that the file is there, not that it parses.
bool TemplateLibrary::Exists(const std::string& resourcePath) const {
  std::error_code ec;
  return std::filesystem::is_regular_file(folder_ / (resourcePath + ".json"), ec);
}

namespace {
// Every part between slashes must be non-empty and neither "." nor "..". The loop runs while start
// <= size so that a trailing slash is caught: for "a/" the second round starts at 2, the size, and
// finds an empty part.
bool SafeResourcePath(const std::string& path) {
  if (path.empty() || path.front() == '/') return false;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return true;
}

// Lines count from 1. The JSON library may report a position one past the end when the text breaks
// off, hence the second bound.
int LineOf(const std::string& text, std::size_t byte) {
  int line = 1;
  for (std::size_t i = 0; i < byte && i < text.size(); ++i)
    if (text[i] == '\n') ++line;
  return line;
}

struct TemplateError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

Vec3 ReadVec(const json& v, const char* what) {
  if (!v.is_array() || v.size() < 2 || v.size() > 3)
    throw TemplateError(std::string("'") + what + "' must be [x, y] or [x, y, z]");
  for (auto& e : v)
    if (!e.is_number()) throw TemplateError(std::string("'") + what + "' must hold numbers");
  return {v[0].get<float>(), v[1].get<float>(), v.size() == 3 ? v[2].get<float>() : 0.0f};
}

Color ReadColor(const json& v) {
  Color c;
  if (!v.is_string() || !Color::Parse(v.get<std::string>(), c))
    throw TemplateError("a colour must be \"#RRGGBB\" or \"#RRGGBBAA\"");
  return c;
}

// Only a missing key gives the fallback; a key set to null throws like any other wrong type.
// Number kinds convert into each other, so 2.7 read as an int becomes 2.
template <class T>
T Get(const json& obj, const char* key, T fallback) {
  auto it = obj.find(key);
  if (it == obj.end()) return fallback;
  try {
    return it->get<T>();
  } catch (const json::exception&) {
    throw TemplateError(std::string("'") + key + "' has the wrong type");
  }
}

void ApplyLooks(Node& node, const json& spec) {
  if (!spec.is_object()) throw TemplateError("a node must be a JSON object");
  if (spec.contains("name")) node.SetName(Get<std::string>(spec, "name", node.Name()));
  if (spec.contains("tag")) node.SetTag(Get<std::string>(spec, "tag", ""));
  if (spec.contains("active")) node.SetActive(Get<bool>(spec, "active", true));
  if (spec.contains("position")) node.anchoredPosition = ReadVec(spec["position"], "position");
  if (spec.contains("rotation")) node.rotationZ = Get<float>(spec, "rotation", 0);
  if (spec.contains("scale")) {
    Vec3 s = ReadVec(spec["scale"], "scale");
    node.localScale = {s.x, s.y, 1};
  }
  if (spec.contains("size")) {
    Vec3 s = ReadVec(spec["size"], "size");
    node.size = {s.x, s.y};
  }
  if (spec.contains("layer")) node.drawLayer = Get<int>(spec, "layer", 0);
  if (spec.contains("layerGroup")) node.layerGroup = Get<bool>(spec, "layerGroup", false);
  if (auto it = spec.find("image"); it != spec.end()) {
    if (!it->is_object()) throw TemplateError("'image' must be an object");
    Image img = node.image.value_or(Image{});
    img.picture = Get<std::string>(*it, "picture", img.picture);
    if (it->contains("color")) img.color = ReadColor((*it)["color"]);
    img.fillAmount = Get<float>(*it, "fill", img.fillAmount);
    img.raycastTarget = Get<bool>(*it, "raycast", img.raycastTarget);
    node.image = img;
  }
  if (auto it = spec.find("text"); it != spec.end()) {
    if (!it->is_object()) throw TemplateError("'text' must be an object");
    Text t = node.text.value_or(Text{});
    t.text = Get<std::string>(*it, "text", t.text);
    t.fontSize = Get<int>(*it, "size", t.fontSize);
    if (it->contains("color")) t.color = ReadColor((*it)["color"]);
    std::string align = Get<std::string>(*it, "align",
                                         t.align == TextAlign::Left    ? "left"
                                         : t.align == TextAlign::Right ? "right"
                                                                       : "center");
    if (align == "left")
      t.align = TextAlign::Left;
    else if (align == "right")
      t.align = TextAlign::Right;
    else if (align == "center")
      t.align = TextAlign::Center;
    else
      throw TemplateError("'align' must be left, center or right");
    t.wrap = Get<bool>(*it, "wrap", t.wrap);
    t.bold = Get<bool>(*it, "bold", t.bold);
    t.ellipsize = Get<bool>(*it, "ellipsize", t.ellipsize);
    t.shrinkTo = Get<int>(*it, "shrinkTo", t.shrinkTo);
    node.text = t;
  }
  if (auto it = spec.find("button"); it != spec.end()) {
    if (!it->is_object()) throw TemplateError("'button' must be an object");
    Button b = node.button ? *node.button : Button{};
    b.interactable = Get<bool>(*it, "interactable", b.interactable);
    b.fadesWhenOff = Get<bool>(*it, "fades", b.fadesWhenOff);
    node.button = std::move(b);
  }
  if (auto it = spec.find("input"); it != spec.end()) {
    if (!it->is_object()) throw TemplateError("'input' must be an object");
    InputField f = node.inputField ? *node.inputField : InputField{};
    f.text = Get<std::string>(*it, "text", f.text);
    f.placeholder = Get<std::string>(*it, "placeholder", f.placeholder);
    f.editable = Get<bool>(*it, "editable", f.editable);
    f.characterLimit = Get<int>(*it, "limit", f.characterLimit);
    f.password = Get<bool>(*it, "password", f.password);
    node.inputField = std::move(f);
  }
  if (auto it = spec.find("tap"); it != spec.end()) {
    if (!it->is_object()) throw TemplateError("'tap' must be an object");
    TapArea tap = node.tapArea.value_or(TapArea{});
    tap.radius = Get<float>(*it, "radius", tap.radius);
    tap.enabled = Get<bool>(*it, "enabled", tap.enabled);
    node.tapArea = tap;
  }
}
}  // namespace

// Failures are cached as null, so a bad file is neither read nor logged by this function again,
// and a file repaired later is not picked up by this library.
const TemplateLibrary::Prepared* TemplateLibrary::Load(World& world, const std::string& resourcePath, int depth) {
  auto cached = cache_.find(resourcePath);
  if (cached != cache_.end()) return cached->second.get();
  // Also ends a template that includes itself, since a template enters the cache only when its
  // load is finished: levels 0 to 16 open the file again, level 17 throws, and each level above
  // then fails in turn.
  if (depth > 16) throw TemplateError("templates include each other too deeply");
  std::unique_ptr<json> doc;
  auto file = folder_ / (resourcePath + ".json");
  if (!SafeResourcePath(resourcePath)) {
    LogError("template '" + resourcePath + "': not a resource path");
  } else if (std::ifstream in(file, std::ios::binary); !in) {
    LogError("template '" + resourcePath + "' not found (" + file.string() + ")");
  } else {
    std::stringstream buffer;
    buffer << in.rdbuf();
    std::string text = buffer.str();
    try {
      doc = std::make_unique<json>(ParseBoundedJson(text));
    } catch (const json::parse_error& e) {
      LogError("template '" + resourcePath + "' (" + file.string() + ") line " + std::to_string(LineOf(text, e.byte)) +
               ": malformed JSON: " + e.what());
    } catch (const JsonTooDeep& e) {
      LogError("template '" + resourcePath + "' (" + file.string() + ") line " + std::to_string(e.line) + ": " + e.what());
    }
  }
  std::unique_ptr<Prepared> prepared;
  if (doc) {
    try {
      prepared = std::make_unique<Prepared>();
      prepared->root = Prepare(world, *doc, depth);
      // Without a name of its own the root takes the last path part, "Confirmation" for
      // "MainMenu/Confirmation", even over an included template's name. This must come before the
      // next line, which empties doc.
      if (!doc->contains("name")) prepared->root.looks->SetName(std::filesystem::path(resourcePath).filename().string());
      // Moves only the owning pointer; the JSON stays at its address, so the component pointers
      // gathered by Prepare remain valid.
      prepared->document = std::move(doc);
    } catch (const std::exception& e) {
      LogError("template '" + resourcePath + "' (" + file.string() + "): " + e.what());
      prepared.reset();
    }
  }
  auto* result = prepared.get();
  cache_[resourcePath] = std::move(prepared);
  return result;
}

// `spec` must be part of a document that outlives the prototype, because component settings are
// kept by address.
TemplateLibrary::Prototype TemplateLibrary::Prepare(World& world, const json& spec, int depth) {
  if (!spec.is_object()) throw TemplateError("a node must be a JSON object");
  Prototype proto;
  if (auto it = spec.find("template"); it != spec.end()) {
    if (!it->is_string()) throw TemplateError("'template' must be a resource path");
    const Prepared* inner = Load(world, it->get<std::string>(), depth + 1);
    if (!inner) throw TemplateError("included template '" + it->get<std::string>() + "' is unusable");
    // A copy, because ApplyLooks below writes to the node and must not alter the cached template.
    proto = Copy(world, inner->root);
  } else {
    proto.looks = std::make_shared<Node>(world, "Node");
  }
  ApplyLooks(*proto.looks, spec);
  if (auto it = spec.find("children"); it != spec.end()) {
    if (!it->is_array()) throw TemplateError("'children' must be an array");
    // Depth counts includes, not nested children, so it is passed on unchanged. These children
    // follow any that came from the included template.
    for (auto& childSpec : *it) proto.children.push_back(Prepare(world, childSpec, depth));
  }
  if (auto it = spec.find("components"); it != spec.end()) {
    if (!it->is_array()) throw TemplateError("'components' must be an array");
    for (auto& c : *it) {
      if (!c.is_object() || !c.contains("type") || !c["type"].is_string())
        throw TemplateError("a component on node '" + proto.looks->Name() + "' needs a \"type\"");
      proto.components.push_back(&c);
    }
  }
  return proto;
}

// Copying a Prototype by plain assignment would share its looks node through the pointer, so new
// nodes are made at every level. The settings are only read and can be shared.
TemplateLibrary::Prototype TemplateLibrary::Copy(World& world, const Prototype& from) {
  Prototype to;
  to.looks = std::make_shared<Node>(world, from.looks->Name());
  to.looks->CopyLooksFrom(*from.looks);
  to.components = from.components;
  for (auto& child : from.children) to.children.push_back(Copy(world, child));
  return to;
}

// Component types are looked up here and not in Prepare, so an unknown one leaves the cached
// template in place and fails again at each Build. Children are complete, with their components,
// before the parent's own components are created.
std::shared_ptr<Node> TemplateLibrary::Instantiate(World& world, const Prototype& proto) {
  auto node = std::make_shared<Node>(world, proto.looks->Name());
  node->CopyLooksFrom(*proto.looks);
  for (auto& child : proto.children) Instantiate(world, child)->SetParent(node.get());
  for (const json* c : proto.components) {
    // Prepare has checked that "type" is a string, so this reference can be taken without another
    // test.
    const std::string& type = (*c)["type"].get_ref<const std::string&>();
    auto component = ComponentRegistry::Global().Create(type);
    if (!component) throw TemplateError("unknown component type '" + type + "' on node '" + node->Name() + "'");
    // Settings go in before the component is attached to the node.
    component->Configure(*c);
    node->AttachComponent(std::move(component));
  }
  return node;
}

// An exception from Instantiate abandons the half-built tree, so the caller gets a whole tree or
// null.
std::shared_ptr<Node> TemplateLibrary::Build(World& world, const std::string& resourcePath) {
  try {
    const Prepared* prepared = Load(world, resourcePath, 0);
    if (!prepared) return nullptr;
    return Instantiate(world, prepared->root);
  } catch (const std::exception& e) {
    LogError("template '" + resourcePath + "' (" + (folder_ / (resourcePath + ".json")).string() + "): " + e.what());
    return nullptr;
  }
}

}  // namespace pondra

#pragma once
// Scene and template files: JSON (comments allowed) under the asset folder.
//
//   {
//     "objects": [                                   // the file's root objects, in order
//       { "name": "Camera",                          // required, except on an include
//         "active": true,                            // default true
//         "position": [0, 0, -10],                   // [x, y] or [x, y, z], local
//         "rotation": 90,                            // z degrees, or [x, y, z]
//         "scale": 1,                                // uniform, or [x, y] or [x, y, z]
//         "tag": "MainCamera", "layer": 0,
//         "components": [
//           { "type": "Context", "enabled": true, "_privacyPolicyVersion": 1 }
//         ],                                         // other keys: registered fields by name
//         "children": [ ... ] },
//       { "template": "props/door.json",             // an include: that file's single root
//         "name": "FrontDoor", "position": [0, 1],   // these keys override the root's own
//         "overrides": {                             // paths relative to the included root
//           "": { "scale": 2 },                      // "" is the root itself
//           "Lock": { "active": false,
//                     "components": { "SpriteRenderer": { "color": "#ff0000" } },
//                     "children": [ { "name": "Sticker" } ] } } } ] }   // appended
//
// Includes nest; an include cycle is an error. An override patches the object's properties,
// the first component of the named type (its "enabled" and fields; a field's value is replaced
// whole), and may append children. Include paths are relative to the asset folder.
//
// Field values (see type_registry.h): integers, numbers, true/false, strings, enum names,
// [x, y] / [x, y, z], colours "#rrggbb", "#rrggbbaa" or [r, g, b(, a)] in 0..1, lists [...],
// structs {...}, asset paths, and references:
//   "/UI/Screens/Game"   absolute scene path, resolved after the whole load (it may point into
//                        the scene already loaded or into this load);
//   "Door/Lock"          relative to the root object of the file in which it is written (an
//                        override resolves from the including file's root); "." is that root.
//                        In a file of several roots the paths start at the object the file is
//                        loaded under (the scene root for a scene).
//   "Door:Lock"          a component reference naming its type; otherwise the first component
//                        on the object that is of the field's type (class, base or interface).
//   "" or null           an empty reference.
// Call lists (call_list.h):
//   [ { "target": "Door/Lock",   required: an object path as above (never empty, no ":type")
//       "component": "Lock",     a registered component type on the target, the first of it;
//                                absent: an operation of the object itself (SetActive)
//       "call": "SetCode",       an operation of that type (type_registry.h), or SetEnabled
//       "arg": 1234 } ]          the fixed argument, written as a field of its kind would be;
//                                required for an operation that takes one, else not allowed
//
// Every data error throws SceneDataError naming the file, the object path and the field.
// Templates are checked when parsed, before anything is built; an error found while building
// (a dangling reference, an asset that fails to load) deactivates and destroys what the load
// built, so nothing half-built wakes or is found in the scene.
//
// Building runs inside Scene::BeginConstruction/EndConstruction: every object exists with its
// fields and references bound before the first Awake, and wake-up runs inside the call, in
// execution order across the whole load.
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scene.h"
#include "engine/type_registry.h"

namespace engine {

class SceneDataError : public std::runtime_error {
 public:
  SceneDataError(std::string file, std::string objectPath, std::string field, std::string detail);

  const std::string& File() const { return file_; }
  // Names from the file's root down ("Room/Door/Lock"); empty when the error is about the file.
  const std::string& ObjectPath() const { return objectPath_; }
  // The key or component field ("position", "Lock._code[2]", "components[1].type").
  const std::string& Field() const { return field_; }
  const std::string& Detail() const { return detail_; }

 private:
  std::string file_, objectPath_, field_, detail_;
};

// A parsed file with its includes and overrides applied; immutable and shared.
class Template {
 public:
  struct Impl;
  explicit Template(std::unique_ptr<Impl> impl);
  ~Template();

  const std::string& Path() const;
  std::size_t RootCount() const;
  const std::string& RootName(std::size_t index) const;
  const Impl& Data() const { return *impl_; }  // for the loader

 private:
  std::unique_ptr<Impl> impl_;
};

class SceneData {
 public:
  // Parses a file once; later calls with the same path share the result.
  static std::shared_ptr<const Template> LoadTemplate(const std::string& path);
  // Parses text as if it were the file at path (not cached). Includes are still read from files.
  static std::shared_ptr<const Template> ParseTemplate(const std::string& path, std::string_view text);

  // Builds every root of the file under the scene root; returns the new roots.
  static std::vector<SceneObject*> LoadScene(Scene& scene, const std::string& path);
  // Builds every root of the template under parent, keeping their local transforms.
  static std::vector<SceneObject*> Build(const Template& data, SceneObject* parent);
  // Builds a template of exactly one root under parent (null: the current engine's scene root),
  // keeping its local transform; returns the new root.
  static SceneObject* Instantiate(const Template& data, SceneObject* parent);

  // Every path that a field of the given value type (or a list of them) names in the template
  // (includes applied), once each, in file order: what building it will load.
  static std::vector<std::string> AssetPaths(const Template& data, const ValueType& type, const ValueType& list);
  template <class T>
  static std::vector<std::string> AssetPathsOf(const Template& data) {
    return AssetPaths(data, ValueTypeOf<std::shared_ptr<T>>(), ValueTypeOf<std::vector<std::shared_ptr<T>>>());
  }

  // Every picture building the template decodes: its sprite fields and the sprites its animators'
  // clips switch to, once each.
  static std::vector<std::string> PicturePathsOf(const Template& data);

  // Forgets every parsed template (tests, and a data reload).
  static void ClearCache();
};

}  // namespace engine

#pragma once
// Looks up what a test template must hold; a missing object or component fails loudly.
#include <stdexcept>
#include <string>

#include "engine/scene.h"

namespace BriskoGames::NolvexProject::Testing {

inline engine::SceneObject* FindOrThrow(const engine::Scene& scene, const std::string& path) {
  engine::SceneObject* object = scene.Find(path);
  if (!object) throw std::runtime_error("no object " + path);
  return object;
}

template <class T>
T* GetOrThrow(const engine::Scene& scene, const std::string& path) {
  T* component = FindOrThrow(scene, path)->GetComponent<T>();
  if (!component) throw std::runtime_error("no component on " + path);
  return component;
}

}  // namespace BriskoGames::NolvexProject::Testing

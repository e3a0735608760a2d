#pragma once
// The scene: the one tree of objects that the frame loop drives.
//
// Structural safety: the scene never walks a live list while calling out. Per-frame lists are
// snapshots, destroys are queued and carried out at the end of the frame (children before their
// parents, last child first), and lifecycle callbacks of a template being built are held back
// until it is complete (see BeginConstruction).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/object.h"
#include "engine/routine.h"

namespace engine {

class Scene {
 public:
  Scene();
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  SceneObject* Root() const { return root_.get(); }
  // An absolute path from the root ("/UI/Screens"); a path without the leading slash is read
  // from the root as well. Null when missing.
  SceneObject* Find(std::string_view path) const;
  // A new active object under parent (null: the root).
  SceneObject* CreateObject(std::string name, SceneObject* parent = nullptr);

  // While a construction is open, components added and objects activated get no callbacks; when
  // the outermost construction ends, everything built is woken in execution order (Awake, then
  // OnEnable, component by component). Loading a template uses this so that every object of the
  // template exists, with its fields bound, before the first Awake.
  void BeginConstruction();
  void EndConstruction();
  bool Constructing() const { return constructionDepth_ > 0; }

  // Deferred to the end of the frame.
  void Destroy(SceneObject* object);
  void Destroy(Component* component);
  // Carries out the queued destroys now (the frame loop calls this at the end of each frame).
  void FlushDestroys();

  // The single active component of a type, found depth-first from the root; null when none.
  template <class T>
  T* FindObjectOfType() const {
    return root_->GetComponentInChildren<T>(false);
  }

  // Frame phases, called by the engine's frame loop.
  void RunStarts();
  void RunUpdate();
  void RunLateUpdate();
  void RunFixedUpdate();
  // The frame being run: routines started in it make their next step in the next frame.
  void SetCurrentFrame(int64_t frame) { currentFrame_ = frame; }
  void RunRoutines(float deltaTime);
  void BroadcastApplicationPause(bool paused);
  void BroadcastApplicationFocus(bool focused);
  void BroadcastApplicationQuit();

  // Calls fn, logging an exception that escapes it instead of passing it on: a failing callback
  // ends that callback only.
  static void Guarded(std::string_view where, const std::function<void()>& fn);
  // The same for a call into a component, described only when something escapes: a description
  // demangles its type and walks up its object's path, and it is made for every call otherwise.
  static void Guarded(const char* what, const Component* component, const std::function<void()>& fn);
  static std::string Describe(const Component* component);

  std::size_t LiveRoutineCount() const;

 private:
  friend class SceneObject;
  friend class Component;

  struct Listed {
    Handle<Component> component;
    int order;
    uint64_t sequence;
  };
  struct RunningRoutine {
    uint64_t id;
    Handle<Component> owner;
    std::vector<EnumeratorPtr> stack;
    float waitLeft = 0;
    int64_t startFrame = -1;
    bool stopped = false;
  };

  void OnComponentAttached(Component* component);
  void WakeOrEnable(const std::vector<Component*>& components);
  void OnHierarchyActivated(SceneObject* object);
  void OnHierarchyDeactivated(SceneObject* object);
  void CollectForActivation(SceneObject* object, std::vector<Component*>& out) const;
  void CallEnable(Component* c);
  void CallDisable(Component* c);
  void TearDown(SceneObject* object);
  void TearDownComponent(Component* c);
  void RunList(std::vector<Listed>& list, void (Component::*fn)(), const char* what);
  static void InsertSorted(std::vector<Listed>& list, Component* c);
  static void Compact(std::vector<Listed>& list);
  RoutineHandle StartRoutine(Component* owner, EnumeratorPtr routine);
  void StopRoutine(uint64_t id);
  void StopRoutinesOf(const Component* owner);
  void StopRoutinesUnder(const SceneObject* object);
  bool StepRoutine(RunningRoutine& r);  // false when the routine has ended

  std::unique_ptr<SceneObject> root_;
  int constructionDepth_ = 0;
  std::vector<Handle<Component>> constructed_;  // attached while constructing, in creation order
  std::vector<Handle<Component>> pendingStart_;
  std::vector<Listed> updateList_, lateList_, fixedList_;
  std::vector<Listed> scratch_;
  std::vector<Handle<SceneObject>> destroyObjects_;
  std::vector<Handle<Component>> destroyComponents_;
  std::vector<RunningRoutine> routines_;
  uint64_t nextRoutineId_ = 1;
  uint64_t nextSequence_ = 1;
  int64_t currentFrame_ = 0;
  bool tearingDown_ = false;
};

// Destroys at the end of the frame through the object's own scene.
void Destroy(SceneObject* object);
void Destroy(Component* component);

}  // namespace engine

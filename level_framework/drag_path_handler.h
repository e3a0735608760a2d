#pragma once
// Drags its object only along the edges of a small graph of named nodes: levers that click
// between positions, sliders, knobs over digits. The object takes a node it passes close to as
// its current node, follows the edge from there that points most nearly at the finger, and sits
// at the finger's projection onto that edge. Takes presses and drags, so the camera never pans
// for a drag begun on it.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/tasks.h"
#include "engine/component.h"
#include "engine/event_system.h"
#include "engine/handle.h"
#include "engine/math.h"
#include "engine/routine.h"
#include "engine/type_registry.h"
#include "level_framework/actor.h"

namespace BriskoGames::NolvexProject {

class DragPathHandler : public engine::Component,
                        public engine::IPointerDownHandler,
                        public engine::IPointerUpHandler,
                        public engine::IDragHandler,
                        public engine::IBeginDragHandler {
 public:
  struct Node {
    // In the local space of the object's parent; only x and y matter for dragging.
    engine::Vec3 position;
    std::vector<int64_t> links;  // uids of the nodes this one leads to
    int64_t uid = 0;
    std::string name;
  };

  using Handler = std::function<void(DragPathHandler*)>;
  using PositionHandler = std::function<void(DragPathHandler*, float)>;

  static void Describe(engine::TypeBuilder<DragPathHandler>& type);

  void Awake() override;
  // Throws std::runtime_error "Not enough nodes created. Please add at least one node." without
  // nodes; otherwise puts the object on the first node.
  void Start() override;
  void LateUpdate() override;

  // Null before the start step. Both point into nodes, which is not resized once started.
  const Node* CurrentNode() const { return _currentNode; }
  // The node the current edge leads to; chosen anew at each drag event, null before the first.
  const Node* DestinationNode() const { return _destinationNode; }
  float NodeSwitchRadius() const { return _nodeSwitchRadius; }
  NolvexProject::Actor* Actor() const { return _actor.Get(); }

  // Makes the node current at once (node-changed runs, also for the node it already is at) and
  // returns, unexecuted, the task that glides the object there: speed is seconds per unit of
  // distance, 0 moves at once. The node must be one of nodes; its z becomes the object's.
  std::shared_ptr<AsyncTask> MoveToNode(Node& node, float speed);
  // From the node's (x, y) to the object's local (x, y).
  float DistanceFromNode(const Node& node) const;
  // The first node of that exact name / uid; none throws std::runtime_error "Node not found".
  Node& GetNodeByName(const std::string& name);
  Node& GetNodeByUID(int64_t uid);

  // Each replaces its slot; an empty callback throws std::invalid_argument "Handler can't be
  // null" and the slot keeps its callback.
  void OnCurrentNodeChanged(Handler handler);
  void OnDragBegin(Handler handler);
  void OnDragUpdate(Handler handler);
  void OnDragComplete(Handler handler);
  // After every frame in which the object moved, by any cause, with its speed in units per second.
  void OnPositionChanged(PositionHandler handler);

  // The graph; the first node is the start node.
  std::vector<Node> nodes;

 protected:
  void OnPointerDown(const engine::PointerEventData& data) override;
  void OnPointerUp(const engine::PointerEventData& data) override;
  void OnDrag(const engine::PointerEventData& data) override;
  void OnBeginDrag(const engine::PointerEventData& data) override;

 private:
  // A world point in the space the nodes are given in.
  engine::Vec2 InParent(engine::Vec3 world) const;
  void SetCurrentNode(Node& node);
  static engine::Routine MoveRoutine(engine::Handle<DragPathHandler> self, Node* node, float speed);

  Node* _currentNode = nullptr;
  Node* _destinationNode = nullptr;
  float _movementSpeed = 0;  // seconds per unit of the snap on release
  float _nodeSwitchRadius = 0.1f;
  bool _snapOnRelease = false;
  engine::Handle<NolvexProject::Actor> _actor;
  // The finger's world point at the press minus the object's local position then.
  engine::Vec2 _tapPosition;
  engine::Vec3 _currentPosition;  // the local position seen by the last late step
  Handler _onCurrentNodeChangedHandler = [](DragPathHandler*) {};
  Handler _onDragComplete = [](DragPathHandler*) {};
  Handler _onDragBegin = [](DragPathHandler*) {};
  Handler _onDragUpdateHandler = [](DragPathHandler*) {};
  PositionHandler _onPositionChanged = [](DragPathHandler*, float) {};
};

// Makes DragPathHandler and its nodes known to scene data. Safe to call again.
void RegisterPathDragTypes();

}  // namespace BriskoGames::NolvexProject

#include "level_framework/drag_path_handler.h"

#include <cmath>
#include <stdexcept>
#include <utility>

#include "core/utilities.h"
#include "engine/object.h"
#include "engine/time.h"
#include "engine/tween.h"

namespace BriskoGames::NolvexProject {
namespace {

// Above any angle between two directions, so the first linked node always wins over it.
constexpr float kNoDestination = 7;

template <class F>
F Checked(F handler) {
  if (!handler) throw std::invalid_argument("Handler can't be null");
  return handler;
}

// b - a wrapped into (-180, 180].
float DeltaAngle(float a, float b) {
  float d = std::fmod(b - a, 360.0f);
  if (d < 0) d += 360;
  if (d > 180) d -= 360;
  return d;
}

float AngleDegrees(engine::Vec2 v) {
  return MathHelper::Angle(v) * engine::kRad2Deg;
}

}  // namespace

void DragPathHandler::Describe(engine::TypeBuilder<DragPathHandler>& type) {
  type.Field("nodes", &DragPathHandler::nodes)
      .Field("_movementSpeed", &DragPathHandler::_movementSpeed)
      .Field("_nodeSwitchRadius", &DragPathHandler::_nodeSwitchRadius)
      .Field("_snapOnRelease", &DragPathHandler::_snapOnRelease);
}

void DragPathHandler::Awake() {
  _actor = RequireActor(*this);
}

void DragPathHandler::Start() {
  if (nodes.empty()) throw std::runtime_error("Not enough nodes created. Please add at least one node.");
  SetCurrentNode(nodes.front());
  engine::Vec3 local = Owner()->LocalPosition();
  local = {nodes.front().position.x, nodes.front().position.y, local.z};
  Owner()->SetLocalPosition(local);
  _currentPosition = local;
}

void DragPathHandler::LateUpdate() {
  engine::Vec3 local = Owner()->LocalPosition();
  float moved = engine::Vec3::Distance(_currentPosition, local);
  if (moved > 0) {
    PositionHandler handler = _onPositionChanged;
    handler(this, moved / engine::Time::DeltaTime());
  }
  _currentPosition = local;
}

// Slots are called through copies: a callback may replace its own slot while it runs.
void DragPathHandler::SetCurrentNode(Node& node) {
  _currentNode = &node;
  Handler handler = _onCurrentNodeChangedHandler;
  handler(this);
}

std::shared_ptr<AsyncTask> DragPathHandler::MoveToNode(Node& node, float speed) {
  node.position.z = Owner()->LocalPosition().z;
  SetCurrentNode(node);
  return AsyncTask::Create(MoveRoutine(engine::Handle<DragPathHandler>(this), &node, speed));
}

// The distance is taken when the task runs, not when it is made, so a late task still takes
// speed seconds per unit it really has to travel.
engine::Routine DragPathHandler::MoveRoutine(engine::Handle<DragPathHandler> self, Node* node, float speed) {
  DragPathHandler* handler = self.Get();
  if (!handler) co_return;
  float distance = handler->DistanceFromNode(*node);
  engine::Tween move = engine::Tweens::LocalMove(handler->Owner(), node->position, speed * distance);
  while (move.IsPlaying()) co_yield nullptr;
}

float DragPathHandler::DistanceFromNode(const Node& node) const {
  return engine::Vec2::Distance(node.position.xy(), Owner()->LocalPosition().xy());
}

DragPathHandler::Node& DragPathHandler::GetNodeByName(const std::string& name) {
  for (Node& node : nodes) {
    if (node.name == name) return node;
  }
  throw std::runtime_error("Node not found");
}

DragPathHandler::Node& DragPathHandler::GetNodeByUID(int64_t uid) {
  for (Node& node : nodes) {
    if (node.uid == uid) return node;
  }
  throw std::runtime_error("Node not found");
}

void DragPathHandler::OnCurrentNodeChanged(Handler handler) {
  _onCurrentNodeChangedHandler = Checked(std::move(handler));
}
void DragPathHandler::OnDragBegin(Handler handler) {
  _onDragBegin = Checked(std::move(handler));
}
void DragPathHandler::OnDragUpdate(Handler handler) {
  _onDragUpdateHandler = Checked(std::move(handler));
}
void DragPathHandler::OnDragComplete(Handler handler) {
  _onDragComplete = Checked(std::move(handler));
}
void DragPathHandler::OnPositionChanged(PositionHandler handler) {
  _onPositionChanged = Checked(std::move(handler));
}

engine::Vec2 DragPathHandler::InParent(engine::Vec3 world) const {
  // The nodes are in the parent's space: a scaled or turned parent scales and turns the finger's
  // travel too.
  const engine::SceneObject* parent = Owner()->Parent();
  return parent ? parent->InverseTransformPoint(world.xy()) : world.xy();
}

void DragPathHandler::OnPointerDown(const engine::PointerEventData& data) {
  _tapPosition = InParent(data.WorldPosition()) - Owner()->LocalPosition().xy();
  if (NolvexProject::Actor* actor = _actor.Get()) actor->ExpandColliderSize();
}

void DragPathHandler::OnBeginDrag(const engine::PointerEventData&) {
  Handler handler = _onDragBegin;
  handler(this);
}

void DragPathHandler::OnDrag(const engine::PointerEventData& data) {
  if (!_currentNode) return;  // not started
  const engine::Vec2 finger = InParent(data.WorldPosition());
  const engine::Vec2 local = Owner()->LocalPosition().xy();

  // The object's position is that of the last event, so it reaches a node only once the finger
  // has brought it within the radius. The links walked stay those of the node we started at.
  const std::vector<int64_t> startLinks = _currentNode->links;
  for (int64_t uid : startLinks) {
    Node& linked = GetNodeByUID(uid);
    if (&linked != _currentNode && engine::Vec2::Distance(linked.position.xy(), local) <= _nodeSwitchRadius) {
      SetCurrentNode(linked);
    }
  }

  // The edge from the current node that points most nearly at the finger; the first listed wins
  // a tie.
  Node& from = *_currentNode;
  _destinationNode = nullptr;
  float best = kNoDestination;
  float fingerAngle = AngleDegrees(finger - from.position.xy());
  for (int64_t uid : from.links) {
    Node& candidate = GetNodeByUID(uid);
    float edgeAngle = AngleDegrees((candidate.position - from.position).xy());
    float difference = std::fabs(DeltaAngle(edgeAngle, fingerAngle)) * engine::kDeg2Rad;
    if (difference < best) {
      _destinationNode = &candidate;
      best = difference;
    }
  }

  // A node without links holds the object where it is.
  if (_destinationNode) {
    engine::Vec2 placed =
        MathHelper::ProjectPoint(finger - _tapPosition, from.position.xy(), _destinationNode->position.xy());
    Owner()->SetLocalPosition({placed.x, placed.y, Owner()->LocalPosition().z});
  }
  Handler handler = _onDragUpdateHandler;
  handler(this);
}

void DragPathHandler::OnPointerUp(const engine::PointerEventData&) {
  if (_snapOnRelease && _currentNode) MoveToNode(*_currentNode, _movementSpeed)->Execute();
  if (NolvexProject::Actor* actor = _actor.Get()) actor->ReduceColliderSize();
  Handler handler = _onDragComplete;
  handler(this);
}

}  // namespace BriskoGames::NolvexProject

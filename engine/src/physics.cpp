/*
 * Mirrors the scene's enabled colliders and rigid bodies into a Box2D world, steps it, writes the
 * motion back and reports contacts. Components only mark records when they change;
 * PhysicsState::Sync later carries the changes out, and queries that need current shapes call it
 * first. A step syncs, turns queued moves into velocities, runs Box2D, writes poses to the objects
 * and then calls the contact listeners. Records are owned by PhysicsState, while components and
 * fixtures hold plain pointers to them, so a record has to outlive its fixtures.
 */
#include "engine/physics.h"

#include <box2d/b2_distance.h>
#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "engine/engine.h"
#include "engine/object.h"
#include "engine/scene.h"

namespace engine {
namespace detail {
namespace {

constexpr float kMaxRayDistance = 10000;
// Shapes this close count as touching; polygons' collision skin does not.
constexpr float kTouchSlop = 1e-4f;
// With density 1 a dynamic body's mass equals the area of its fixtures: a 2 by 3 box weighs 6.
constexpr float kDensity = 1;
constexpr float kFriction = 0.4f;
constexpr int kVelocityIterations = 8;
constexpr int kPositionIterations = 3;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

b2Vec2 ToB2(Vec2 v) {
  return {v.x, v.y};
}
Vec2 FromB2(b2Vec2 v) {
  return {v.x, v.y};
}

b2BodyType ToB2(BodyType2D type) {
  switch (type) {
    case BodyType2D::Static: return b2_staticBody;
    case BodyType2D::Kinematic: return b2_kinematicBody;
    // Dynamic leaves the switch instead of returning, so a value outside the enum also ends up as
    // a dynamic body.
    case BodyType2D::Dynamic: break;
  }
  return b2_dynamicBody;
}

bool Finite(Vec2 v) {
  return std::isfinite(v.x) && std::isfinite(v.y);
}

// The rotation and translation of a world matrix; scale and mirroring stay in the fixtures.
struct Pose {
  Vec2 position;
  float angle = 0;  // radians
};

// The angle is that of the transformed x axis. A matrix mirrored in x gives pi here, and what is
// left of the mirroring shows up in the collider-to-body matrix. A zero x axis has no direction
// and counts as angle 0.
Pose PoseOf(const Affine2& m) {
  float angle = (m.a == 0 && m.b == 0) ? 0.0f : std::atan2(m.b, m.a);
  return {{m.tx, m.ty}, angle};
}

// Transposes the rotation and rotates the negated position. For position (3, 0) and 90 degrees,
// the world point (3, 2) maps to (2, 0), two units along the body's own x axis.
Affine2 InversePose(const Pose& p) {
  float c = std::cos(p.angle), s = std::sin(p.angle);
  return {c, -s, s, c, -(c * p.position.x + s * p.position.y), -(-s * p.position.x + c * p.position.y)};
}

// Compares modulo a full turn, because Box2D angles keep accumulating while atan2 stays within
// half a turn: 359 and -1 degrees are the same.
bool SameAngle(float a, float b) {
  return std::fabs(std::remainder(a - b, 2 * kPi)) < 1e-6f;
}

bool PoseDiffers(const b2Body* body, const Pose& pose) {
  b2Vec2 p = body->GetPosition();
  return p.x != pose.position.x || p.y != pose.position.y || !SameAngle(body->GetAngle(), pose.angle);
}

// The tolerance grows with the values: about 1e-5 near zero but about 0.01 near 1000. Rounding in
// a product of matrices therefore does not look like a changed shape.
bool Near(const Affine2& m, const Affine2& n) {
  auto close = [](float x, float y) { return std::fabs(x - y) <= 1e-5f * (1 + std::max(std::fabs(x), std::fabs(y))); };
  return close(m.a, n.a) && close(m.b, n.b) && close(m.c, n.c) && close(m.d, n.d) && close(m.tx, n.tx) &&
         close(m.ty, n.ty);
}

// Twice the signed area of the triangle o, a, b: positive when b lies to the left of the line from
// o to a, zero when the three are in line.
float Cross(Vec2 o, Vec2 a, Vec2 b) {
  return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Shoelace sum: positive for counterclockwise points, negative for clockwise ones.
float SignedArea(const std::vector<Vec2>& pts) {
  float area = 0;
  for (std::size_t i = 0, n = pts.size(); i < n; ++i) {
    const Vec2& p = pts[i];
    const Vec2& q = pts[(i + 1) % n];
    area += p.x * q.y - q.x * p.y;
  }
  return area / 2;
}

// Expects a counterclockwise triangle. Points on an edge count as inside, which makes the ear test
// in ConvexPieces refuse an ear that another vertex touches.
bool InTriangle(Vec2 p, Vec2 a, Vec2 b, Vec2 c) {
  return Cross(a, b, p) >= 0 && Cross(b, c, p) >= 0 && Cross(c, a, p) >= 0;
}

// Convex pieces of a simple polygon of any winding: the polygon itself when convex and small
// enough for one Box2D shape, else triangles by ear clipping.
std::vector<std::vector<Vec2>> ConvexPieces(std::vector<Vec2> pts) {
  // Repeated neighbours, and a last point that repeats the first, would give zero-length edges and
  // false zero turns below. Fewer than three points, no area or a non-finite point yields no
  // pieces.
  std::vector<Vec2> clean;
  for (Vec2 p : pts) {
    if (!Finite(p)) return {};
    if (clean.empty() || !(clean.back() == p)) clean.push_back(p);
  }
  while (clean.size() > 1 && clean.front() == clean.back()) clean.pop_back();
  if (clean.size() < 3) return {};
  float area = SignedArea(clean);
  if (std::fabs(area) < 1e-9f) return {};
  // The convexity test and the ear clipping both read a positive turn as convex, so the ring must
  // be counterclockwise from here on.
  if (area < 0) std::reverse(clean.begin(), clean.end());

  const std::size_t n = clean.size();
  bool convex = true;
  for (std::size_t i = 0; i < n && convex; ++i) convex = Cross(clean[i], clean[(i + 1) % n], clean[(i + 2) % n]) >= 0;
  if (convex && n <= static_cast<std::size_t>(b2_maxPolygonVertices)) return {clean};

  std::vector<std::vector<Vec2>> pieces;
  std::vector<Vec2> ring = clean;
  // Each round removes one vertex, so the loop ends. The L shape (0,0) (2,0) (2,1) (1,1) (1,2)
  // (0,2) loses (2,0) first, because the triangle at (0,0) has (1,1) on its edge; it ends as four
  // triangles.
  while (ring.size() > 3) {
    const std::size_t m = ring.size();
    bool clipped = false;
    for (std::size_t i = 0; i < m; ++i) {
      Vec2 a = ring[(i + m - 1) % m], b = ring[i], c = ring[(i + 1) % m];
      float turn = Cross(a, b, c);
      if (turn == 0) {  // a straight-through vertex adds nothing
        ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(i));
        clipped = true;
        break;
      }
      // A right turn is a reflex corner, and its triangle would lie outside the polygon.
      if (turn < 0) continue;
      bool empty = true;
      for (std::size_t j = 0; j < m && empty; ++j) {
        if (j == i || j == (i + m - 1) % m || j == (i + 1) % m) continue;
        empty = !InTriangle(ring[j], a, b, c);
      }
      if (!empty) continue;
      pieces.push_back({a, b, c});
      ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(i));
      clipped = true;
      break;
    }
    if (!clipped) break;  // not a simple polygon: keep what was found
  }
  if (ring.size() == 3) pieces.push_back(ring);
  return pieces;
}

// A Box2D polygon of the points' hull, or false when Box2D would find it degenerate (it asserts).
bool MakePolygon(const std::vector<Vec2>& pts, b2PolygonShape& out) {
  // Box2D welds points closer than half its linear slop; weld a little wider first.
  constexpr float kWeld = 0.75f * b2_linearSlop;
  // Welding compares with the points already kept, so the first of a close group stays. The
  // quadratic search is meant for the few points of one piece.
  std::vector<Vec2> ps;
  for (Vec2 p : pts) {
    if (!Finite(p)) return false;
    bool unique = std::none_of(ps.begin(), ps.end(), [p](Vec2 q) {
      return (p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y) < kWeld * kWeld;
    });
    if (unique) ps.push_back(p);
  }
  if (ps.size() < 3) return false;
  // Monotone-chain hull, counterclockwise, collinear points dropped.
  std::sort(ps.begin(), ps.end(), [](Vec2 a, Vec2 b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
  // The lower and upper chains together hold at most twice the points, counting the endpoints they
  // share.
  std::vector<Vec2> hull(2 * ps.size());
  std::size_t k = 0;
  for (std::size_t i = 0; i < ps.size(); ++i) {
    while (k >= 2 && Cross(hull[k - 2], hull[k - 1], ps[i]) <= 0) --k;
    hull[k++] = ps[i];
  }
  // The upper chain runs back from the second-last point. The limit t keeps it from popping points
  // of the finished lower chain. The walk ends on the starting point again, hence the resize to k
  // - 1.
  for (std::size_t i = ps.size() - 1, t = k + 1; i-- > 0;) {
    while (k >= t && Cross(hull[k - 2], hull[k - 1], ps[i]) <= 0) --k;
    hull[k++] = ps[i];
  }
  hull.resize(k - 1);
  // Welding or dropping points in line can leave too few corners even when enough points came in,
  // so the count is checked again here.
  if (hull.size() < 3 || hull.size() > static_cast<std::size_t>(b2_maxPolygonVertices)) return false;
  if (SignedArea(hull) < 1e-5f) return false;
  b2Vec2 verts[b2_maxPolygonVertices];
  for (std::size_t i = 0; i < hull.size(); ++i) verts[i] = ToB2(hull[i]);
  out.Set(verts, static_cast<int32>(hull.size()));
  return true;
}

// Returning false from the callable ends the query early, true goes on to the next fixture. The
// callable is held by reference and must outlive the call.
template <class F>
class QueryCallback final : public b2QueryCallback {
 public:
  explicit QueryCallback(F& f) : f_(f) {}
  bool ReportFixture(b2Fixture* fixture) override { return f_(fixture); }

 private:
  F& f_;
};

template <class F>
class RayCallback final : public b2RayCastCallback {
 public:
  explicit RayCallback(F& f) : f_(f) {}
  float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction) override {
    f_(fixture, point, normal, fraction);
    return 1;  // go on: every fixture along the ray
  }

 private:
  F& f_;
};

// Polygons give 0, which leaves their skin radius out of the sum in Touch.
float CircleRadius(const b2Fixture* f) {
  return f->GetType() == b2Shape::e_circle ? f->GetShape()->m_radius : 0.0f;
}

// Overlapping or touching, polygons without their collision skin.
bool Touch(b2Fixture* f, b2Fixture* g) {
  b2DistanceInput in;
  // Child 0 is the whole shape, since Build makes only circles and polygons.
  in.proxyA.Set(f->GetShape(), 0);
  in.proxyB.Set(g->GetShape(), 0);
  in.transformA = f->GetBody()->GetTransform();
  in.transformB = g->GetBody()->GetTransform();
  // Without radii a circle counts as its centre point, so the real circle radii are added back
  // below. Two circles of radius 0.5 with centres 1.00005 apart still touch, as the limit is
  // 1.0001.
  in.useRadii = false;
  b2SimplexCache cache;
  // b2Distance reads the cache as a starting guess; a count of 0 tells it there is none.
  cache.count = 0;
  b2DistanceOutput out;
  b2Distance(&out, &cache, &in);
  return out.distance <= CircleRadius(f) + CircleRadius(g) + kTouchSlop;
}

bool OnLayer(const SceneObject* o, uint32_t mask) {
  int layer = o->Layer();
  // The range test comes first because shifting a 32-bit value by a negative amount or by 32 and
  // more is undefined. Mask 4 accepts layer 2 alone.
  return layer >= 0 && layer < 32 && ((mask >> layer) & 1u);
}

}  // namespace

// One per registered collider, kept at a fixed address by a unique_ptr because the component and
// the fixtures' user data point at it. It stays after the component has gone, until Sweep has
// removed its fixtures. Once updated it has either a body or a follower, not both.
struct ColliderRecord {
  uint32_t id = 0;
  PhysicsState* state = nullptr;
  Collider2D* collider = nullptr;  // null once disabled or destroyed
  bool live = true;                // false: removed at the next sync
  bool dirty = true;               // the fixtures must be rebuilt
  bool bound = false;              // the owning body has been looked up
  int32_t node = -1;
  BodyRecord* body = nullptr;  // the Rigidbody2D it belongs to
  b2Body* follower = nullptr;  // its own fixed body when it belongs to none
  std::vector<b2Fixture*> fixtures;
  Affine2 built;  // collider to body space, as the fixtures were made
  bool trigger = false;
  b2Body* Target() const;
};

// The Box2D side of one Rigidbody2D. The b2Body is made by the first Sync after registration, so
// body is null until then while the component's own fields hold the velocities.
struct BodyRecord {
  uint32_t id = 0;
  PhysicsState* state = nullptr;
  Rigidbody2D* rb = nullptr;
  bool live = true;
  int32_t node = -1;
  b2Body* body = nullptr;
  bool typeDirty = false;
  bool massDirty = false;
  // The locals the last write-back left on the object: seeing them again is no teleport.
  bool written = false;
  Vec3 writtenPosition, writtenEuler;
  // One step's bookkeeping.
  b2Transform before;
  // Kept next to the transform because b2Transform stores only sine and cosine, from which the
  // number of turns cannot be recovered.
  float beforeAngle = 0;
  bool overrodeLinear = false, overrodeAngular = false, exactMove = false;
  b2Vec2 savedVelocity{0, 0}, target{0, 0};
  float savedAngular = 0, savedGravity = 1, targetAngle = 0;
};

b2Body* ColliderRecord::Target() const {
  return body ? body->body : follower;
}

// Build stores the record's address in the fixture, so this is valid only while the record exists.
// Sweep therefore destroys fixtures before it erases records.
ColliderRecord* RecordOf(const b2Fixture* f) {
  return reinterpret_cast<ColliderRecord*>(const_cast<b2Fixture*>(f)->GetUserData().pointer);
}

// The transform cache: one node per object that carries a collider or body, or is above one,
// parents before children. A pass compares the objects' local values with the cached ones and
// recomputes world matrices only below a change.
struct Node {
  Handle<SceneObject> object;
  // Only compared and used as a map key, never dereferenced, so it may outlive its object.
  const SceneObject* raw = nullptr;
  const SceneObject* parentRaw = nullptr;
  int32_t parent = -1;
  // NaN equals nothing, not even itself, so the first NodePass treats a new node as changed and
  // computes its matrix.
  Vec3 position{kNaN, kNaN, kNaN}, euler, scale;
  Affine2 world;
  float z = 0;
  uint32_t stamp = 0;  // the pass that last changed it
  uint32_t refs = 0;
};

struct PhysicsState final : b2ContactFilter, b2ContactListener {
  // Kept from one step to the next, during which a collider may be destroyed, hence handles
  // instead of pointers.
  struct Pair {
    uint64_t key;
    Handle<Collider2D> lo, hi;  // by record id
  };
  // Holds plain record pointers and is good only within one Deliver, before the first listener
  // runs.
  struct Found {
    uint64_t key;
    ColliderRecord* lo;
    ColliderRecord* hi;
    b2Contact* contact;
  };
  enum class EventKind : uint8_t { TriggerExit, CollisionExit, TriggerEnter, CollisionEnter };
  struct Event {
    EventKind kind;
    Handle<Collider2D> self, other;
    Handle<Rigidbody2D> selfBody, otherBody;
    Vec2 relativeVelocity;
    std::vector<ContactPoint2D> contacts;
  };

  std::unique_ptr<b2World> world;
  std::vector<std::unique_ptr<ColliderRecord>> colliders;
  std::vector<std::unique_ptr<BodyRecord>> bodies;
  uint32_t nextId = 1;
  bool structureDirty = false;
  bool bindingsDirty = false;
  bool recordsDirty = false;  // a record wants rebuilding, re-typing or a new centre of mass
  bool nodesChanged = false;  // the last pass found a moved object
  bool nodesStale = false;
  std::vector<Node> nodes;
  std::unordered_map<const SceneObject*, int32_t> nodeIndex;
  std::size_t freeNodes = 0;
  uint32_t stamp = 0;
  // Each list is sorted by key; Deliver relies on that to compare two steps in a single walk.
  std::vector<Pair> touching[2];                // collisions, triggers after the last step
  std::unordered_map<uint64_t, Vec2> approach;  // pair key to the higher id's velocity minus the lower's
  std::vector<BodyRecord*> order;

  // Box2D keeps the plain this pointer as filter and listener, so the state must stay at one
  // address; PhysicsWorld2D holds it through a unique_ptr.
  PhysicsState() : world(std::make_unique<b2World>(b2Vec2(0, -9.81f))) {
    world->SetAllowSleeping(false);
    world->SetContactFilter(this);
    world->SetContactListener(this);
  }

  ~PhysicsState() override { DetachAll(); }

  // Triggers are found by shape overlap; Box2D only solves solid pairs.
  bool ShouldCollide(b2Fixture* a, b2Fixture* b) override { return !a->IsSensor() && !b->IsSensor(); }

  // Inside the step: only notes how fast the pair met, before the solver stops it.
  void BeginContact(b2Contact* contact) override {
    ColliderRecord* a = RecordOf(contact->GetFixtureA());
    ColliderRecord* b = RecordOf(contact->GetFixtureB());
    if (!a || !b || a == b) return;
    b2Vec2 va = contact->GetFixtureA()->GetBody()->GetLinearVelocity();
    b2Vec2 vb = contact->GetFixtureB()->GetBody()->GetLinearVelocity();
    // Stored in id order, whichever fixture Box2D calls A. If the lower id moves right at 5 and
    // the other rests, the entry is (-5, 0). A second contact of the same pair in one step
    // overwrites the first.
    approach[MakeFound(a, b, contact).key] = FromB2(a->id < b->id ? vb - va : va - vb);
  }

  // Components can outlive the world. Clearing their record pointers makes their later Drop calls
  // and setters skip the destroyed state, and the current velocities are copied out while the
  // bodies still exist.
  void DetachAll() {
    for (auto& c : colliders) {
      if (c->collider) c->collider->record_ = nullptr;
      c->collider = nullptr;
    }
    for (auto& b : bodies) {
      if (b->rb) {
        KeepMotion(*b);
        b->rb->record_ = nullptr;
      }
      b->rb = nullptr;
    }
  }

  // ---- registration, from component callbacks: recorded, carried out at the next sync ----

  void Add(Collider2D& c) {
    // A second call for a registered component does nothing, so the constructor's scan and
    // OnEnable cannot register it twice.
    if (c.record_) return;
    auto r = std::make_unique<ColliderRecord>();
    r->id = nextId++;
    r->state = this;
    r->collider = &c;
    c.record_ = r.get();
    colliders.push_back(std::move(r));
    structureDirty = true;
  }

  void Drop(Collider2D& c) {
    ColliderRecord* r = c.record_;
    // OnDisable, OnDestroy and the destructor each come here; the first one clears record_ and the
    // others stop at this line.
    if (!r) return;
    r->live = false;
    r->collider = nullptr;
    c.record_ = nullptr;
    structureDirty = true;
  }

  void Add(Rigidbody2D& rb) {
    if (rb.record_) return;
    auto r = std::make_unique<BodyRecord>();
    r->id = nextId++;
    r->state = this;
    r->rb = &rb;
    rb.record_ = r.get();
    bodies.push_back(std::move(r));
    structureDirty = true;
  }

  // Keeps the simulated motion on the component while it has no body.
  static void KeepMotion(BodyRecord& b) {
    if (!b.body || !b.rb) return;
    b.rb->velocity_ = FromB2(b.body->GetLinearVelocity());
    b.rb->angularVelocity_ = b.body->GetAngularVelocity() * kRad2Deg;
  }

  void Drop(Rigidbody2D& rb) {
    BodyRecord* r = rb.record_;
    if (!r) return;
    KeepMotion(*r);
    r->live = false;
    r->rb = nullptr;
    rb.record_ = nullptr;
    structureDirty = true;
  }

  // ---- the transform cache ----

  int32_t Acquire(SceneObject* o) {
    if (auto it = nodeIndex.find(o); it != nodeIndex.end()) {
      Node& n = nodes[static_cast<std::size_t>(it->second)];
      if (n.object.Get() == o) {
        ++n.refs;
        return it->second;
      }
      nodesStale = true;  // a dead object's node under a reused address
    }
    SceneObject* parent = o->Parent();
    // An object without a parent gets no node of its own as an ancestor, so children of the scene
    // root use their local matrix as their world matrix.
    int32_t p = (parent && parent->Parent()) ? Acquire(parent) : -1;
    Node n;
    n.object = o;
    n.raw = o;
    n.parentRaw = parent;
    n.parent = p;
    n.refs = 1;
    nodes.push_back(n);
    auto index = static_cast<int32_t>(nodes.size() - 1);
    nodeIndex[o] = index;
    return index;
  }

  // Frees the node at zero references and then drops the one it held on its parent, moving up
  // until a node is still in use. An index of -1, from a record dropped before its first sync, is
  // ignored.
  void Release(int32_t i) {
    while (i >= 0) {
      Node& n = nodes[static_cast<std::size_t>(i)];
      if (n.refs == 0 || --n.refs > 0) return;
      // The address may already belong to a newer node, so the map entry goes only if it still
      // points here.
      if (auto it = nodeIndex.find(n.raw); it != nodeIndex.end() && it->second == i) nodeIndex.erase(it);
      n.object.Reset();
      // The slot is not reused: a later child in an earlier slot would break the parents-first
      // order. RebuildNodes reclaims the space.
      ++freeNodes;
      i = n.parent;
    }
  }

  void RebuildNodes() {
    nodes.clear();
    nodeIndex.clear();
    freeNodes = 0;
    nodesStale = false;
    for (auto& c : colliders) c->node = c->collider ? Acquire(c->collider->Owner()) : -1;
    for (auto& b : bodies) b->node = b->rb ? Acquire(b->rb->Owner()) : -1;
    // A changed hierarchy can put a different rigid body above a collider, so the owners are
    // looked up again.
    bindingsDirty = true;
  }

  // False when an object has gone or changed parent: the cache must be rebuilt.
  bool NodePass() {
    ++stamp;
    nodesChanged = false;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      Node& n = nodes[i];
      if (n.refs == 0) continue;
      SceneObject* o = n.object.Get();
      if (!o || o->Parent() != n.parentRaw) return false;
      const Node* parent = n.parent >= 0 ? &nodes[static_cast<std::size_t>(n.parent)] : nullptr;
      Vec3 p = o->LocalPosition(), e = o->LocalEulerAngles(), s = o->LocalScale();
      // A parent recomputed in this pass carries the current stamp, which spreads the change
      // downwards. This works in one walk because parents come first.
      if ((parent && parent->stamp == stamp) || !(p == n.position) || !(e == n.euler) || !(s == n.scale)) {
        n.position = p;
        n.euler = e;
        n.scale = s;
        Affine2 local = o->LocalMatrix();
        n.world = parent ? parent->world * local : local;
        n.z = (parent ? parent->z : 0) + p.z;
        n.stamp = stamp;
        nodesChanged = true;
      }
    }
    return true;
  }

  // True only for the latest NodePass; the next one raises the stamp and so clears the answer.
  bool Changed(int32_t node) const { return nodes[static_cast<std::size_t>(node)].stamp == stamp; }
  const Node& NodeAt(int32_t node) const { return nodes[static_cast<std::size_t>(node)]; }

  // ---- bringing Box2D in line with the scene ----

  void DestroyFixtures(ColliderRecord& c) {
    if (b2Body* target = c.Target()) {
      for (b2Fixture* f : c.fixtures) target->DestroyFixture(f);
    }
    c.fixtures.clear();
  }

  void Sweep() {
    for (auto& b : bodies) {
      if (b->live) continue;
      for (auto& c : colliders) {
        if (c->body != b.get()) continue;
        // DestroyBody below frees the fixtures too. Forgetting them here keeps a later
        // DestroyFixtures from destroying them twice.
        c->fixtures.clear();  // they go with the body
        c->body = nullptr;
        c->bound = false;
        c->dirty = true;
      }
      if (b->body) world->DestroyBody(b->body);
      Release(b->node);
      bindingsDirty = true;
    }
    std::erase_if(bodies, [](const auto& b) { return !b->live; });
    for (auto& c : colliders) {
      if (c->live) continue;
      DestroyFixtures(*c);
      if (c->follower) world->DestroyBody(c->follower);
      Release(c->node);
    }
    std::erase_if(colliders, [](const auto& c) { return !c->live; });
    for (auto& b : bodies) {
      if (b->node >= 0) continue;
      b->node = Acquire(b->rb->Owner());
      // A new body may take over colliders below it that were bound to another body or to none.
      // New colliders need no such flag, since they start unbound.
      bindingsDirty = true;
    }
    for (auto& c : colliders) {
      if (c->node < 0) c->node = Acquire(c->collider->Owner());
    }
  }

  // The nearest registered body wins, starting on the object itself; a disabled one has no record
  // and is passed over.
  BodyRecord* FindBody(const SceneObject* o) const {
    for (; o; o = o->Parent()) {
      for (Rigidbody2D* rb : o->GetComponents<Rigidbody2D>()) {
        if (rb->record_ && rb->record_->live) return rb->record_;
      }
    }
    return nullptr;
  }

  void Bind(ColliderRecord& c) {
    c.bound = true;
    BodyRecord* b = FindBody(c.collider->Owner());
    // An unchanged owner keeps its fixtures, so looking up the owners again is cheap for colliders
    // that stay where they were.
    if (b == c.body) return;
    // Done before c.body changes, and before the follower goes, because the fixtures still belong
    // to the old target.
    DestroyFixtures(c);
    if (b && c.follower) {
      world->DestroyBody(c.follower);
      c.follower = nullptr;
    }
    c.body = b;
    c.dirty = true;
  }

  void UpdateBody(BodyRecord& b) {
    const Node& n = NodeAt(b.node);
    Rigidbody2D& rb = *b.rb;
    if (!b.body) {
      Pose pose = PoseOf(n.world);
      b2BodyDef def;
      def.type = ToB2(rb.type_);
      def.position = ToB2(pose.position);
      def.angle = pose.angle;
      def.linearVelocity = ToB2(rb.velocity_);
      def.angularVelocity = rb.angularVelocity_ * kDeg2Rad;
      def.gravityScale = rb.gravityScale_;
      def.allowSleep = false;
      b.body = world->CreateBody(&def);
      // The centre is applied by ApplyMass once the colliders have added their fixtures, as each
      // new fixture makes Box2D compute the mass again.
      b.massDirty = rb.customCenter_;
      b.typeDirty = false;
      return;
    }
    if (b.typeDirty) {
      b.typeDirty = false;
      if (b.body->GetType() != ToB2(rb.type_)) {
        b.body->SetType(ToB2(rb.type_));
        // SetType makes Box2D recompute the mass from the fixtures, which loses a custom centre.
        b.massDirty = true;
      }
    }
    if (!Changed(b.node)) return;
    bool parentMoved = n.parent >= 0 && Changed(n.parent);
    // Tells the step's own write-back from a move made elsewhere. If the step wrote x = 2.5 and
    // the object still has 2.5, the body is left alone; if a script set 4, it is teleported. With
    // a moved parent, equal local values still mean a new world pose.
    if (b.written && !parentMoved && n.position == b.writtenPosition && n.euler == b.writtenEuler) return;
    b.written = false;
    Pose pose = PoseOf(n.world);
    if (PoseDiffers(b.body, pose)) b.body->SetTransform(ToB2(pose.position), pose.angle);
  }

  void UpdateCollider(ColliderRecord& c) {
    if (!c.bound) Bind(c);
    const Node& n = NodeAt(c.node);
    // The fixtures depend on the collider relative to its body, so a change of either node is
    // enough to check.
    bool moved = Changed(c.node) || (c.body && Changed(c.body->node));
    if (!c.dirty && !moved) return;
    Affine2 rel;
    if (c.body) {
      // PoseOf drops the scale, so the body's scale stays in rel and is built into the shapes,
      // which Box2D bodies cannot scale themselves.
      rel = InversePose(PoseOf(NodeAt(c.body->node).world)) * n.world;
    } else {
      Pose pose = PoseOf(n.world);
      if (!c.follower) {
        b2BodyDef def;
        def.type = b2_staticBody;
        def.position = ToB2(pose.position);
        def.angle = pose.angle;
        c.follower = world->CreateBody(&def);
      } else if (PoseDiffers(c.follower, pose)) {
        c.follower->SetTransform(ToB2(pose.position), pose.angle);
      }
      rel = InversePose(pose) * n.world;
    }
    // When a body and its child collider move together, rel stays the same and the fixtures
    // survive. Rebuilding them on each move would throw away their contacts.
    if (c.dirty || !Near(rel, c.built)) Build(c, rel);
    c.dirty = false;
  }

  void Build(ColliderRecord& c, const Affine2& rel) {
    DestroyFixtures(c);
    b2Body* target = c.Target();
    c.built = rel;
    c.trigger = c.collider->IsTrigger();
    ColliderGeometry2D g = c.collider->LocalGeometry();
    b2FixtureDef def;
    def.density = kDensity;
    def.friction = kFriction;
    def.isSensor = c.trigger;
    def.userData.pointer = reinterpret_cast<uintptr_t>(&c);
    if (g.circle) {
      // Box2D has no ellipses, so the larger axis scale is used: radius 0.5 under scale (2, 3)
      // becomes 1.5.
      float scale = std::max(std::hypot(rel.a, rel.b), std::hypot(rel.c, rel.d));
      float radius = g.radius * scale;
      Vec2 centre = rel.Apply(g.center);
      // A circle this small or not finite gets no fixture; the collider stays registered but
      // cannot be hit.
      if (radius > 1e-5f && std::isfinite(radius) && Finite(centre)) {
        b2CircleShape shape;
        shape.m_p = ToB2(centre);
        shape.m_radius = radius;
        def.shape = &shape;
        c.fixtures.push_back(target->CreateFixture(&def));
      }
    } else {
      // Cut into pieces in local space, then transformed. A mirrored rel turns the winding
      // clockwise, which the hull in MakePolygon puts right again.
      for (auto& piece : ConvexPieces(g.points)) {
        for (Vec2& p : piece) p = rel.Apply(p);
        b2PolygonShape shape;
        if (!MakePolygon(piece, shape)) continue;
        def.shape = &shape;
        c.fixtures.push_back(target->CreateFixture(&def));
      }
    }
    // CreateFixture and DestroyFixture reset the body's mass data, so a custom centre has to be
    // set again after a rebuild.
    if (c.body && c.body->rb->customCenter_) c.body->massDirty = true;
  }

  void ApplyMass(BodyRecord& b) {
    b.massDirty = false;
    if (!b.rb->customCenter_ || b.body->GetType() != b2_dynamicBody) return;
    b2MassData md;
    b.body->GetMassData(&md);
    // Box2D keeps the inertia about the origin; move it with the centre.
    float aboutCentre = md.I - md.mass * b2Dot(md.center, md.center);
    md.center = ToB2(b.rb->centerOfMass_);
    md.I = std::max(0.0f, aboutCentre) + md.mass * b2Dot(md.center, md.center);
    b.body->SetMassData(&md);
  }

  // The order matters: Sweep gives new records their nodes, NodePass fills the matrices, bodies
  // must exist before colliders attach fixtures, and the mass comes last because new fixtures
  // overwrite it.
  void Sync() {
    // Box2D forbids creating or destroying bodies and fixtures while it is stepping.
    if (world->IsLocked()) return;
    if (structureDirty) {
      structureDirty = false;
      recordsDirty = true;
      Sweep();
    }
    // Compacts once over 64 slots are free and they make up more than half: 65 free of 100
    // rebuilds, 65 free of 200 does not.
    if (nodesStale || (freeNodes > 64 && freeNodes * 2 > nodes.size())) RebuildNodes();
    if (!NodePass()) {
      // The first pass stopped part way. The second one runs on fresh nodes, where each counts as
      // changed.
      RebuildNodes();
      NodePass();
    }
    // A still scene costs only the pass above.
    if (!nodesChanged && !recordsDirty && !bindingsDirty) return;
    recordsDirty = false;
    for (auto& b : bodies) UpdateBody(*b);
    if (bindingsDirty) {
      bindingsDirty = false;
      for (auto& c : colliders) c->bound = false;
    }
    for (auto& c : colliders) UpdateCollider(*c);
    for (auto& b : bodies) {
      if (b->massDirty) ApplyMass(*b);
    }
  }

  // ---- the step ----

  void PrepareMoves(float dt) {
    for (auto& b : bodies) {
      b->overrodeLinear = b->overrodeAngular = b->exactMove = false;
      Rigidbody2D& rb = *b->rb;
      if (!rb.moveQueued_ && !rb.turnQueued_) continue;
      b2Body* body = b->body;
      b2Vec2 position = body->GetPosition();
      float angle = body->GetAngle();
      b2Vec2 target = rb.moveQueued_ ? ToB2(rb.moveTo_) : position;
      float targetAngle = rb.turnQueued_ ? rb.turnTo_ * kDeg2Rad : angle;
      bool linear = rb.moveQueued_, angular = rb.turnQueued_;
      // Cleared before the checks, so a request is used up by one step even when its target is not
      // finite and gets dropped.
      rb.moveQueued_ = rb.turnQueued_ = false;
      if (!std::isfinite(target.x) || !std::isfinite(target.y) || !std::isfinite(targetAngle)) continue;
      b2Vec2 step = target - position;
      bool far = step.Length() > 0.9f * b2_maxTranslation || std::fabs(targetAngle - angle) > 0.9f * b2_maxRotation;
      if (body->GetType() == b2_staticBody || (body->GetType() == b2_kinematicBody && far)) {
        body->SetTransform(target, targetAngle);  // nothing to sweep, or further than Box2D moves in a step
        continue;
      }
      b->savedVelocity = body->GetLinearVelocity();
      b->savedAngular = body->GetAngularVelocity();
      b->savedGravity = body->GetGravityScale();
      if (linear) {
        // The speed that covers the distance in exactly one step: 0.1 units in 0.02 seconds needs
        // 5 units per second. Contacts on the way can still stop a dynamic body.
        body->SetLinearVelocity((1 / dt) * step);
        b->overrodeLinear = true;
        // Gravity would pull the body off its target during the step; FinishMoves restores the
        // scale.
        if (body->GetType() == b2_dynamicBody) body->SetGravityScale(0);
      }
      if (angular) {
        body->SetAngularVelocity((targetAngle - angle) / dt);
        b->overrodeAngular = true;
      }
      // Nothing in the world can push a kinematic body, so it may be set exactly on its target
      // afterwards. A dynamic one stays where its contacts left it.
      b->exactMove = body->GetType() == b2_kinematicBody;
      b->target = target;
      b->targetAngle = targetAngle;
    }
  }

  void FinishMoves() {
    for (auto& b : bodies) {
      b2Body* body = b->body;
      if (b->exactMove) body->SetTransform(b->target, b->targetAngle);
      if (b->overrodeLinear) {
        // The speed used for the move was only a means to reach the target, so the body goes on
        // with the velocity it had before.
        body->SetLinearVelocity(b->savedVelocity);
        body->SetGravityScale(b->savedGravity);
      }
      if (b->overrodeAngular) body->SetAngularVelocity(b->savedAngular);
    }
  }

  void WriteBack() {
    order.clear();
    for (auto& b : bodies) {
      if (b->body->GetType() != b2_staticBody) order.push_back(b.get());
    }
    // Parents before children, so a nested body lands where its own body is.
    std::sort(order.begin(), order.end(), [](const BodyRecord* x, const BodyRecord* y) { return x->node < y->node; });
    for (BodyRecord* b : order) {
      const b2Transform& xf = b->body->GetTransform();
      // An exact comparison is right here: a body the step did not move leaves its object
      // untouched, so the next NodePass sees no change.
      if (xf.p == b->before.p && xf.q.s == b->before.q.s && xf.q.c == b->before.q.c) continue;
      SceneObject* o = b->rb->Owner();
      Vec3 local = o->LocalPosition();
      // SetPosition turns the world position into a local one but is given z 0, so the object's
      // own local z is put back afterwards.
      o->SetPosition({xf.p.x, xf.p.y, 0});
      Vec3 moved = o->LocalPosition();
      o->SetLocalPosition({moved.x, moved.y, local.z});
      // Only the turn made in this step is added, so the object's angle is not replaced by the
      // body's and its x and y angles stay as they are.
      float turned = (b->body->GetAngle() - b->beforeAngle) * kRad2Deg;
      if (turned != 0) {
        const Node& n = NodeAt(b->node);
        const Affine2* pw = n.parent >= 0 ? &NodeAt(n.parent).world : nullptr;
        // Under a mirrored parent a counterclockwise world turn is a clockwise local one.
        float sign = (pw && pw->a * pw->d - pw->b * pw->c < 0) ? -1.0f : 1.0f;
        Vec3 e = o->LocalEulerAngles();
        e.z += sign * turned;
        o->SetLocalEulerAngles(e);
      }
      b->written = true;
      // Read back after the setters, so the values are those the next NodePass will see, including
      // any change the setters make to them.
      b->writtenPosition = o->LocalPosition();
      b->writtenEuler = o->LocalEulerAngles();
    }
  }

  void Step(float dt) {
    Sync();
    // Written this way round to refuse NaN as well as zero and negative times. The scene has been
    // synced even then.
    if (!(dt > 0) || world->IsLocked()) return;
    PrepareMoves(dt);
    for (auto& b : bodies) {
      b->before = b->body->GetTransform();
      b->beforeAngle = b->body->GetAngle();
    }
    world->Step(dt, kVelocityIterations, kPositionIterations);
    // Before WriteBack, so that exact kinematic targets reach the objects. Deliver comes last, so
    // listeners see the finished positions.
    FinishMoves();
    WriteBack();
    Deliver();
  }

  // ---- contacts ----

  static bool Moves(const ColliderRecord& c) {
    return c.body && c.body->body && c.body->body->GetType() != b2_staticBody;
  }

  static Found MakeFound(ColliderRecord* a, ColliderRecord* b, b2Contact* contact) {
    // Ids 3 and 7 give 3 in the upper half and 7 in the lower, in whichever order they arrive, so
    // a pair has one key.
    if (a->id > b->id) std::swap(a, b);
    return {(static_cast<uint64_t>(a->id) << 32) | b->id, a, b, contact};
  }

  template <class F>
  void Query(const b2AABB& box, F f) {
    QueryCallback<F> cb(f);
    world->QueryAABB(&cb, box);
  }

  void FindTouching(std::vector<Found>& collisions, std::vector<Found>& triggers) {
    for (b2Contact* c = world->GetContactList(); c; c = c->GetNext()) {
      if (!c->IsTouching() || !c->IsEnabled()) continue;
      ColliderRecord* a = RecordOf(c->GetFixtureA());
      ColliderRecord* b = RecordOf(c->GetFixtureB());
      if (a && b && a != b) collisions.push_back(MakeFound(a, b, c));
    }
    // ShouldCollide keeps sensors out of Box2D's contacts, so triggers are looked up here: boxes
    // first, then the exact shapes.
    for (auto& rec : colliders) {
      ColliderRecord* t = rec.get();
      if (!t->trigger) continue;
      for (b2Fixture* f : t->fixtures) {
        Query(f->GetAABB(0), [&](b2Fixture* g) {
          ColliderRecord* o = RecordOf(g);
          if (!o || o == t || (t->body && t->body == o->body)) return true;
          // At least one side needs a body that is not static; two fixed colliders that overlap
          // raise no event.
          if (!Moves(*t) && !Moves(*o)) return true;
          if (Touch(f, g)) triggers.push_back(MakeFound(t, o, nullptr));
          return true;
        });
      }
    }
    for (auto* list : {&collisions, &triggers}) {
      std::sort(list->begin(), list->end(), [](const Found& x, const Found& y) { return x.key < y.key; });
      // A collider made of several pieces has several contacts with the same partner, and two
      // overlapping triggers find each other from both sides. One entry per pair is kept.
      list->erase(
          std::unique(list->begin(), list->end(), [](const Found& x, const Found& y) { return x.key == y.key; }),
          list->end());
    }
  }

  static Handle<Rigidbody2D> BodyOf(const ColliderRecord* r) {
    return (r && r->body && r->body->rb) ? Handle<Rigidbody2D>(r->body->rb) : Handle<Rigidbody2D>();
  }

  // Does not sync, because Deliver still holds record pointers that a Sweep could free.
  static Vec2 VelocityOf(const Collider2D* c) {
    Rigidbody2D* rb = c ? c->AttachedRigidbodyNoSync() : nullptr;
    return rb ? rb->Velocity() : Vec2{};
  }

  // Both sides of an enter; the contact gives the points of a collision.
  void Enter(const Found& f, bool trigger, std::vector<Event>& out) {
    std::vector<ContactPoint2D> points;
    b2Vec2 normal(0, 0);
    bool loIsA = true;
    if (f.contact) {
      b2WorldManifold wm;
      f.contact->GetWorldManifold(&wm);
      normal = wm.normal;  // from fixture A to fixture B
      loIsA = RecordOf(f.contact->GetFixtureA()) == f.lo;
      for (int i = 0; i < f.contact->GetManifold()->pointCount; ++i) points.push_back({FromB2(wm.points[i]), {}});
    }
    Vec2 rel;  // the higher id's velocity minus the lower's
    if (auto it = approach.find(f.key); it != approach.end()) {
      rel = it->second;
    } else {
      // Trigger pairs come here, as they have no BeginContact. These are the velocities after the
      // step, and a collider without a body counts as resting.
      Vec2 vLo = f.lo->body ? FromB2(f.lo->body->body->GetLinearVelocity()) : Vec2{};
      Vec2 vHi = f.hi->body ? FromB2(f.hi->body->body->GetLinearVelocity()) : Vec2{};
      rel = vHi - vLo;
    }
    auto side = [&](ColliderRecord* self, ColliderRecord* other, bool selfIsA, Vec2 relative) {
      Event e{trigger ? EventKind::TriggerEnter : EventKind::CollisionEnter,
              self->collider,
              other->collider,
              BodyOf(self),
              BodyOf(other),
              relative,
              points};
      Vec2 n = FromB2(normal);
      // The normal is turned to point from the other collider towards self: for a ball on a floor,
      // the ball gets up and the floor gets down.
      for (ContactPoint2D& p : e.contacts) p.normal = selfIsA ? -n : n;
      out.push_back(std::move(e));
    };
    side(f.lo, f.hi, loIsA, rel);
    side(f.hi, f.lo, !loIsA, -rel);
  }

  static void Exit(const Pair& p, bool trigger, std::vector<Event>& out) {
    auto side = [&](const Handle<Collider2D>& self, const Handle<Collider2D>& other) {
      Collider2D* s = self.Get();
      // A destroyed collider gets no exit itself, but its partner still does, with an empty other
      // whose velocity counts as zero.
      if (!s) return;
      Collider2D* o = other.Get();
      Rigidbody2D* sb = s->AttachedRigidbodyNoSync();
      Rigidbody2D* ob = o ? o->AttachedRigidbodyNoSync() : nullptr;
      out.push_back({trigger ? EventKind::TriggerExit : EventKind::CollisionExit,
                     self,
                     other,
                     sb,
                     ob,
                     VelocityOf(o) - VelocityOf(s),
                     {}});
    };
    side(p.lo, p.hi);
    side(p.hi, p.lo);
  }

  // Compares this step's pairs with the last step's and calls the listeners for the differences.
  void Deliver() {
    std::vector<Found> now[2];
    FindTouching(now[0], now[1]);
    // Events are gathered before any listener runs. A listener may destroy colliders or start a
    // query that syncs and frees records, and the Found entries would then dangle.
    std::vector<Event> exits, enters;
    for (int kind = 0; kind < 2; ++kind) {
      const bool trigger = kind == 1;
      std::vector<Pair>& before = touching[kind];
      std::vector<Pair> after;
      after.reserve(now[kind].size());
      std::size_t i = 0, j = 0;
      // Merges two sorted lists. With keys 3, 5 before and 5, 8 now, 3 exits, 5 stays without an
      // event and 8 enters.
      while (i < before.size() || j < now[kind].size()) {
        if (j == now[kind].size() || (i < before.size() && before[i].key < now[kind][j].key)) {
          Exit(before[i++], trigger, exits);
          continue;
        }
        const Found& f = now[kind][j++];
        if (i < before.size() && before[i].key == f.key) {
          ++i;
        } else {
          Enter(f, trigger, enters);
        }
        after.push_back({f.key, f.lo->collider, f.hi->collider});
      }
      // Stored before the calls, so the lists are complete whatever a listener does.
      before = std::move(after);
    }
    approach.clear();
    for (Event& e : exits) Call(e);
    for (Event& e : enters) Call(e);
  }

  static void Call(const Event& e) {
    Collider2D* self = e.self.Get();
    // Resolved only now, as an earlier listener in the same step may have destroyed the collider.
    if (!self) return;
    Collision2D collision{self, e.other.Get(), e.selfBody.Get(), e.otherBody.Get(), e.relativeVelocity, e.contacts};
    for (IContactListener2D* listener : self->Owner()->GetComponents<IContactListener2D>()) {
      auto* component = dynamic_cast<Component*>(listener);
      // Checked for each listener just before its call, because the one before it may have
      // disabled it.
      if (!component || !component->IsActiveAndEnabled()) continue;
      Scene::Guarded("contact callback", component, [&] {
        switch (e.kind) {
          case EventKind::TriggerEnter: listener->OnTriggerEnter2D(collision.other); break;
          case EventKind::TriggerExit: listener->OnTriggerExit2D(collision.other); break;
          case EventKind::CollisionEnter: listener->OnCollisionEnter2D(collision); break;
          case EventKind::CollisionExit: listener->OnCollisionExit2D(collision); break;
        }
      });
    }
  }

  // ---- queries (the caller has synced) ----

  bool Accepts(const ColliderRecord* r, uint32_t mask, bool triggers) const {
    return r && r->live && r->collider && (triggers || !r->trigger) && OnLayer(r->collider->Owner(), mask);
  }

  void PointQuery(Vec2 point, uint32_t mask, std::vector<ColliderRecord*>& out) {
    out.clear();
    if (!Finite(point)) return;
    b2AABB box;
    // A box without size finds the fixtures whose bounds hold the point; TestPoint then tests the
    // exact shape.
    box.lowerBound = box.upperBound = ToB2(point);
    b2Vec2 p = ToB2(point);
    Query(box, [&](b2Fixture* f) {
      ColliderRecord* r = RecordOf(f);
      if (Accepts(r, mask, true) && f->TestPoint(p) && std::find(out.begin(), out.end(), r) == out.end()) {
        out.push_back(r);
      }
      return true;
    });
    // Box2D's tree gives no fixed order. Sorting by id puts the collider registered first in
    // front.
    std::sort(out.begin(), out.end(), [](const ColliderRecord* a, const ColliderRecord* b) { return a->id < b->id; });
  }

  std::vector<RaycastHit2D> Cast(Vec2 origin, Vec2 direction, float distance, uint32_t mask, bool triggers,
                                 const ColliderRecord* exclude) {
    std::vector<RaycastHit2D> hits;
    float length = direction.Length();
    // The negated comparisons also turn away NaN. An infinite distance passes and is cut to
    // kMaxRayDistance below.
    if (!(length > 0) || !(distance > 0) || !Finite(origin) || !Finite(direction)) return hits;
    Vec2 d = direction / length;
    float reach = std::min(distance, kMaxRayDistance);
    struct Hit {
      ColliderRecord* rec;
      RaycastHit2D hit;
    };
    std::vector<Hit> found;
    // Keeps the nearest hit of each collider, however many of its pieces the ray crosses.
    auto note = [&](ColliderRecord* r, Vec2 point, Vec2 normal, float at) {
      for (Hit& h : found) {
        if (h.rec != r) continue;
        if (at < h.hit.distance) h.hit = {r->collider, point, normal, at};
        return;
      }
      found.push_back({r, {r->collider, point, normal, at}});
    };
    auto report = [&](b2Fixture* f, const b2Vec2& point, const b2Vec2& normal, float fraction) {
      ColliderRecord* r = RecordOf(f);
      // Box2D gives the fraction of the ray: 0.25 of a reach of 10 is a distance of 2.5.
      if (r != exclude && Accepts(r, mask, triggers)) note(r, FromB2(point), FromB2(normal), fraction * reach);
    };
    RayCallback<decltype(report)> cb(report);
    world->RayCast(&cb, ToB2(origin), ToB2(origin + d * reach));
    // Box2D does not report a ray that starts inside a shape; such a collider is hit at once.
    b2AABB box;
    box.lowerBound = box.upperBound = ToB2(origin);
    Query(box, [&](b2Fixture* f) {
      ColliderRecord* r = RecordOf(f);
      // Distance 0 replaces a farther hit noted for another piece of the same collider. With no
      // surface crossed, the normal points back along the ray.
      if (r != exclude && Accepts(r, mask, triggers) && f->TestPoint(ToB2(origin))) note(r, origin, -d, 0);
      return true;
    });
    std::sort(found.begin(), found.end(), [](const Hit& a, const Hit& b) {
      // Equal distances are ordered by id, so the same scene gives the same list.
      return a.hit.distance != b.hit.distance ? a.hit.distance < b.hit.distance : a.rec->id < b.rec->id;
    });
    hits.reserve(found.size());
    for (const Hit& h : found) hits.push_back(h.hit);
    return hits;
  }

  bool TouchingAny(const std::vector<b2Fixture*>& own, const BodyRecord* ownBody, const ColliderRecord* ownRecord,
                   const ContactFilter2D& filter) {
    for (b2Fixture* f : own) {
      bool found = false;
      Query(f->GetAABB(0), [&](b2Fixture* g) {
        ColliderRecord* o = RecordOf(g);
        // A collider passes itself and its body, a rigid body passes a null ownRecord; in both
        // cases fixtures on the same body are ignored.
        if (o == ownRecord || (ownBody && o && o->body == ownBody)) return true;
        if (!Accepts(o, filter.layerMask, filter.useTriggers) || !Touch(f, g)) return true;
        found = true;
        return false;
      });
      if (found) return true;
    }
    return false;
  }
};

// Gives the component callbacks below a way to the state a world holds.
struct PhysicsAccess {
  static PhysicsState& State(PhysicsWorld2D& w) { return *w.state_; }
};

namespace {
// Filled and searched without a lock, so worlds must be created, destroyed and looked up on one
// thread.
std::vector<PhysicsWorld2D*>& Worlds() {
  static std::vector<PhysicsWorld2D*> worlds;
  return worlds;
}
}  // namespace

}  // namespace detail

using detail::PhysicsAccess;
using detail::PhysicsState;

// ---- Collider2D ----

Collider2D::~Collider2D() {
  if (record_) record_->state->Drop(*this);
}

void Collider2D::SetIsTrigger(bool trigger) {
  if (trigger == isTrigger_) return;
  isTrigger_ = trigger;
  // Whether a fixture is a sensor is settled in Build, so a change goes through the same rebuild
  // as a new shape.
  GeometryChanged();
}

void Collider2D::SetOffset(Vec2 offset) {
  offset_ = offset;
  GeometryChanged();
}

// Only marks the record. Several setters in a row cost one rebuild, at the next sync.
void Collider2D::GeometryChanged() {
  if (!record_) return;
  record_->dirty = true;
  record_->state->recordsDirty = true;
}

Rigidbody2D* Collider2D::AttachedRigidbodyNoSync() const {
  return (record_ && record_->body) ? record_->body->rb : nullptr;
}

Rigidbody2D* Collider2D::AttachedRigidbody() const {
  if (!record_) return nullptr;
  record_->state->Sync();
  return AttachedRigidbodyNoSync();
}

Vec2 Collider2D::WorldCenter() const {
  return Owner()->TransformPoint(offset_);
}

bool Collider2D::OverlapPoint(Vec2 worldPoint) const {
  if (!record_ || !detail::Finite(worldPoint)) return false;
  record_->state->Sync();
  b2Vec2 p = detail::ToB2(worldPoint);
  // Asks only this collider's fixtures, so neither layers nor the trigger flag matter.
  return std::any_of(record_->fixtures.begin(), record_->fixtures.end(),
                     [p](const b2Fixture* f) { return f->TestPoint(p); });
}

bool Collider2D::IsTouchingAny(const ContactFilter2D& filter) const {
  if (!record_) return false;
  PhysicsState& state = *record_->state;
  state.Sync();
  return state.TouchingAny(record_->fixtures, record_->body, record_, filter);
}

std::vector<RaycastHit2D> Collider2D::Raycast(Vec2 direction, float distance, const ContactFilter2D& filter) const {
  if (!record_) return {};
  PhysicsState& state = *record_->state;
  state.Sync();
  // Only this collider is left out; others on the same body can be hit.
  return state.Cast(WorldCenter(), direction, distance, filter.layerMask, filter.useTriggers, record_);
}

void Collider2D::OnEnable() {
  // Without a world for the scene the collider stays unregistered, until a PhysicsWorld2D built
  // later finds it in its scan.
  if (PhysicsWorld2D* world = PhysicsWorld2D::Of(GetScene())) PhysicsAccess::State(*world).Add(*this);
}

void Collider2D::OnDisable() {
  if (record_) record_->state->Drop(*this);
}

void Collider2D::OnDestroy() {
  if (record_) record_->state->Drop(*this);
}

void BoxCollider2D::SetSize(Vec2 size) {
  size_ = size;
  GeometryChanged();
}

ColliderGeometry2D BoxCollider2D::LocalGeometry() const {
  Vec2 h = size_ / 2, o = Offset();
  ColliderGeometry2D g;
  g.center = o;
  // Size (2, 1) with offset (1, 0) gives corners from (0, -0.5) to (2, 0.5). One negative side
  // makes the order clockwise, which ConvexPieces reverses.
  g.points = {{o.x - h.x, o.y - h.y}, {o.x + h.x, o.y - h.y}, {o.x + h.x, o.y + h.y}, {o.x - h.x, o.y + h.y}};
  return g;
}

void CircleCollider2D::SetRadius(float radius) {
  radius_ = radius;
  GeometryChanged();
}

ColliderGeometry2D CircleCollider2D::LocalGeometry() const {
  ColliderGeometry2D g;
  g.circle = true;
  g.center = Offset();
  g.radius = radius_;
  return g;
}

void PolygonCollider2D::SetPoints(std::vector<Vec2> points) {
  points_ = std::move(points);
  GeometryChanged();
}

ColliderGeometry2D PolygonCollider2D::LocalGeometry() const {
  ColliderGeometry2D g;
  g.center = Offset();
  g.points = points_;
  for (Vec2& p : g.points) p += Offset();
  return g;
}

// ---- Rigidbody2D ----

Rigidbody2D::~Rigidbody2D() {
  if (record_) record_->state->Drop(*this);
}

void Rigidbody2D::SetBodyType(BodyType2D type) {
  type_ = type;
  if (!record_) return;
  record_->typeDirty = true;
  record_->state->recordsDirty = true;
}

Vec2 Rigidbody2D::Velocity() const {
  // No sync is needed, as moving objects does not change a velocity. Before the first sync the
  // stored value is returned.
  return (record_ && record_->body) ? detail::FromB2(record_->body->GetLinearVelocity()) : velocity_;
}

void Rigidbody2D::SetVelocity(Vec2 velocity) {
  // Kept on the component as well, for the time when it has no body.
  velocity_ = velocity;
  if (record_ && record_->body) record_->body->SetLinearVelocity(detail::ToB2(velocity));
}

float Rigidbody2D::AngularVelocity() const {
  return (record_ && record_->body) ? record_->body->GetAngularVelocity() * kRad2Deg : angularVelocity_;
}

void Rigidbody2D::SetAngularVelocity(float degreesPerSecond) {
  angularVelocity_ = degreesPerSecond;
  if (record_ && record_->body) record_->body->SetAngularVelocity(degreesPerSecond * kDeg2Rad);
}

void Rigidbody2D::SetGravityScale(float scale) {
  gravityScale_ = scale;
  if (record_ && record_->body) record_->body->SetGravityScale(scale);
}

float Rigidbody2D::Mass() const {
  if (!record_) return 0;
  record_->state->Sync();
  return record_->body->GetMass();
}

Vec2 Rigidbody2D::CenterOfMass() const {
  if (!record_) return customCenter_ ? centerOfMass_ : Vec2{};
  record_->state->Sync();
  // Box2D keeps a centre of mass for dynamic bodies only, so the others answer from the component.
  if (record_->body->GetType() != b2_dynamicBody) return customCenter_ ? centerOfMass_ : Vec2{};
  return detail::FromB2(record_->body->GetLocalCenter());
}

void Rigidbody2D::SetCenterOfMass(Vec2 local) {
  customCenter_ = true;
  centerOfMass_ = local;
  if (!record_) return;
  record_->massDirty = true;
  record_->state->recordsDirty = true;
}

Vec2 Rigidbody2D::WorldCenterOfMass() const {
  Vec2 local = CenterOfMass();
  if (!record_) return Owner()->TransformPoint(local);
  return detail::FromB2(record_->body->GetWorldPoint(detail::ToB2(local)));
}

Vec2 Rigidbody2D::Position() const {
  // The simulated position; a change made to the object shows here only after the next sync.
  if (record_ && record_->body) return detail::FromB2(record_->body->GetPosition());
  return Owner()->Position().xy();
}

float Rigidbody2D::Rotation() const {
  if (record_ && record_->body) return record_->body->GetAngle() * kRad2Deg;
  return Owner()->Rotation();
}

void Rigidbody2D::MovePosition(Vec2 position) {
  // Only stored. PrepareMoves uses it in the next step, and the last call before that wins.
  moveQueued_ = true;
  moveTo_ = position;
}

void Rigidbody2D::MoveRotation(float degrees) {
  turnQueued_ = true;
  turnTo_ = degrees;
}

bool Rigidbody2D::IsTouchingAny(const ContactFilter2D& filter) const {
  if (!record_) return false;
  PhysicsState& state = *record_->state;
  state.Sync();
  std::vector<b2Fixture*> own;
  // Goes through the body's own list, which holds the fixtures of the colliders bound to it.
  for (b2Fixture* f = record_->body->GetFixtureList(); f; f = f->GetNext()) own.push_back(f);
  return state.TouchingAny(own, record_, nullptr, filter);
}

void Rigidbody2D::OnEnable() {
  if (PhysicsWorld2D* world = PhysicsWorld2D::Of(GetScene())) PhysicsAccess::State(*world).Add(*this);
}

void Rigidbody2D::OnDisable() {
  if (record_) record_->state->Drop(*this);
}

void Rigidbody2D::OnDestroy() {
  if (record_) record_->state->Drop(*this);
}

// ---- PhysicsWorld2D ----

PhysicsWorld2D::PhysicsWorld2D(Engine& engine) : engine_(engine), state_(std::make_unique<PhysicsState>()) {
  for (PhysicsWorld2D* other : detail::Worlds()) {
    // Thrown before this world is added to the list or has a hook, so nothing needs undoing.
    if (&other->engine_ == &engine) throw std::logic_error("the engine already has a physics world");
  }
  detail::Worlds().push_back(this);
  SceneObject* root = engine.GetScene().Root();
  // Picks up components enabled before this world existed; later ones register through OnEnable.
  for (Rigidbody2D* rb : root->GetComponentsInChildren<Rigidbody2D>()) {
    if (rb->Awoken() && rb->IsActiveAndEnabled()) state_->Add(*rb);
  }
  for (Collider2D* c : root->GetComponentsInChildren<Collider2D>()) {
    if (c->Awoken() && c->IsActiveAndEnabled()) state_->Add(*c);
  }
  hook_ = engine.AddHook(FramePhase::FixedStep, [this] { state_->Step(engine_.Clock().deltaTime); });
}

PhysicsWorld2D::~PhysicsWorld2D() {
  // The hook captures this, so it goes first. The state's destructor then detaches the components.
  engine_.RemoveHook(hook_);
  std::erase(detail::Worlds(), this);
}

PhysicsWorld2D* PhysicsWorld2D::Of(const Scene& scene) {
  for (PhysicsWorld2D* world : detail::Worlds()) {
    if (&world->engine_.GetScene() == &scene) return world;
  }
  return nullptr;
}

Vec2 PhysicsWorld2D::Gravity() const {
  return detail::FromB2(state_->world->GetGravity());
}

void PhysicsWorld2D::SetGravity(Vec2 gravity) {
  state_->world->SetGravity(detail::ToB2(gravity));
}

void PhysicsWorld2D::Step(float seconds) {
  state_->Step(seconds);
}

void PhysicsWorld2D::SyncTransforms() {
  state_->Sync();
}

void PhysicsWorld2D::OverlapPointAll(Vec2 point, uint32_t layerMask, std::vector<Collider2D*>& out) {
  out.clear();
  state_->Sync();
  // Reused between calls to save an allocation. PointQuery runs no user code, so it cannot be
  // entered again while in use.
  static thread_local std::vector<detail::ColliderRecord*> records;
  state_->PointQuery(point, layerMask, records);
  for (auto* r : records) out.push_back(r->collider);
}

std::vector<Collider2D*> PhysicsWorld2D::OverlapPointAll(Vec2 point, uint32_t layerMask) {
  std::vector<Collider2D*> out;
  OverlapPointAll(point, layerMask, out);
  return out;
}

Collider2D* PhysicsWorld2D::OverlapPoint(Vec2 point, uint32_t layerMask) {
  std::vector<Collider2D*> out;
  OverlapPointAll(point, layerMask, out);
  // The match registered earliest, which says nothing about drawing order.
  return out.empty() ? nullptr : out.front();
}

std::vector<RaycastHit2D> PhysicsWorld2D::RaycastAll(Vec2 origin, Vec2 direction, float distance, uint32_t layerMask) {
  state_->Sync();
  // Triggers are included and nothing is excluded, unlike a cast from a collider.
  return state_->Cast(origin, direction, distance, layerMask, true, nullptr);
}

RaycastHit2D PhysicsWorld2D::Raycast(Vec2 origin, Vec2 direction, float distance, uint32_t layerMask) {
  auto hits = RaycastAll(origin, direction, distance, layerMask);
  return hits.empty() ? RaycastHit2D{} : hits.front();
}

std::size_t PhysicsWorld2D::ColliderCount() const {
  // Counts colliders registered since the last sync too, but not those dropped and waiting for
  // Sweep.
  return static_cast<std::size_t>(
      std::count_if(state_->colliders.begin(), state_->colliders.end(), [](const auto& c) { return c->live; }));
}

std::size_t PhysicsWorld2D::BodyCount() const {
  // Includes the fixed bodies of colliders without a Rigidbody2D, as of the last sync.
  return static_cast<std::size_t>(state_->world->GetBodyCount());
}

std::size_t PhysicsWorld2D::FixtureCount() const {
  std::size_t n = 0;
  for (const b2Body* b = state_->world->GetBodyList(); b; b = b->GetNext()) {
    for (const b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) ++n;
  }
  return n;
}

}  // namespace engine

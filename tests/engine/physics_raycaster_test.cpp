/*
 * Checks which box colliders a camera's 2D raycaster reports for a screen point, and in what
 * order. The fixture puts a camera ten units in front of the origin, with a physics world beside
 * it. Tests place boxes, cast from the screen centre or from a projected point, and compare the
 * names of the hits. No frame is ever run, so setters and moves have to show in the very next
 * cast. Sorting layer names are shared by the whole process, so the fixture resets them after each
 * test.
 */
#include "engine/physics_raycaster.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/camera.h"
#include "engine/engine.h"
#include "engine/renderers.h"

namespace engine {
namespace {

class RaycasterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cameraObject_ = scene_.CreateObject("Camera");
    cameraObject_->SetLocalPosition({0, 0, -10});
    camera_ = cameraObject_->AddComponent<Camera>();
    raycaster_ = cameraObject_->AddComponent<PhysicsRaycaster2D>();
  }
  void TearDown() override { SortingLayers::SetNames({"Default"}); }

  // The position is local to the parent. No renderer is added, so such a box sorts as layer
  // Default with order 0.
  BoxCollider2D* Box(const std::string& name, Vec3 position, SceneObject* parent = nullptr) {
    SceneObject* o = scene_.CreateObject(name, parent);
    o->SetLocalPosition(position);
    return o->AddComponent<BoxCollider2D>();
  }
  BoxCollider2D* Drawn(const std::string& name, Vec3 position, const char* layer, int order) {
    BoxCollider2D* box = Box(name, position);
    auto* r = box->Owner()->AddComponent<SpriteRenderer>();
    r->SetSortingLayerName(layer);
    r->SetSortingOrder(order);
    return box;
  }
  static std::vector<std::string> Names(const std::vector<PointerHit2D>& hits) {
    std::vector<std::string> out;
    for (const PointerHit2D& h : hits) out.push_back(h.object->Name());
    return out;
  }
  // Half of the 540 by 960 screen set below. With the fixture camera at x = y = 0 it looks at
  // world (0, 0).
  Vec2 Centre() const { return {270, 480}; }

  Engine engine_{EngineOptions{.headless = true, .fixedDeltaTime = 0.02f, .screenWidth = 540, .screenHeight = 960}};
  // Built from engine_, so it must be declared after it. It also goes first on destruction.
  PhysicsWorld2D world_{engine_};
  Scene& scene_ = engine_.GetScene();
  SceneObject* cameraObject_ = nullptr;
  Camera* camera_ = nullptr;
  PhysicsRaycaster2D* raycaster_ = nullptr;
};

TEST_F(RaycasterTest, HitsComeFrontToBackInDrawnOrder) {
  // The position in this list is the layer's rank: Behind 0, Default 1, Front 2.
  SortingLayers::SetNames({"Behind", "Default", "Front"});
  Drawn("Behind", {0, 0, -5}, "Behind", 100);  // a lower layer loses whatever its order and z
  BoxCollider2D* back = Box("Back", {0, 0, 0});
  Box("Child", {0, 0, 0}, back->Owner());  // drawn after its parent
  Box("Later", {0, 0, 0});                 // drawn after both
  Box("Near", {0, 0, -1});                 // nearer the camera
  Drawn("Ordered", {0, 0, 0}, "Default", 5);
  Drawn("Top", {0, 0, 5}, "Front", -3);

  auto hits = raycaster_->Raycast(Centre());
  // Layer decides first, then sorting order, then distance, then hierarchy order with the later
  // object in front. Near is 9 from the camera against 10 for Later, Child and Back, which differ
  // only in hierarchy order.
  EXPECT_EQ(Names(hits), (std::vector<std::string>{"Top", "Ordered", "Near", "Later", "Child", "Back", "Behind"}));
  ASSERT_EQ(hits.size(), 7u);
  EXPECT_EQ(hits[0].worldPosition, (Vec3{0, 0, 5}));
  // From the camera at z = -10 to the box at z = 5. Top is the farthest hit and still comes first,
  // through its layer.
  EXPECT_FLOAT_EQ(hits[0].distance, 15);
  EXPECT_EQ(hits[0].sortingLayer, 2);
  EXPECT_EQ(hits[1].sortingOrder, 5);
  EXPECT_EQ(hits[2].worldPosition, (Vec3{0, 0, -1}));
  EXPECT_EQ(hits[3].sortingLayer, SortingLayers::IndexOf("Default"));
  EXPECT_EQ(hits[4].collider, back->Owner()->Child(0)->GetComponent<Collider2D>());
}

TEST_F(RaycasterTest, WhatIsSwitchedOffIsNotHit) {
  BoxCollider2D* a = Box("A", {1, 2, 0});
  Box("B", {1, 2, 0})->Owner()->SetLayer(3);
  const Vec2 screen = camera_->WorldToScreenPoint({1, 2, 0});
  EXPECT_EQ(Names(raycaster_->Raycast(screen)), (std::vector<std::string>{"B", "A"}));
  // The boxes are centred on (1, 2) and reach half a unit each way, so a ray through (0, 0) passes
  // them.
  EXPECT_TRUE(raycaster_->Raycast(Centre()).empty());

  a->SetEnabled(false);  // an untouchable actor
  EXPECT_EQ(Names(raycaster_->Raycast(screen)), (std::vector<std::string>{"B"}));
  a->SetEnabled(true);
  camera_->SetCullingMask(~(1u << 3));  // what the camera does not draw
  EXPECT_EQ(Names(raycaster_->Raycast(screen)), (std::vector<std::string>{"A"}));
  camera_->SetCullingMask(kAllLayers);
  // The opposite filter to the culling mask above: the camera draws both boxes, but the raycaster
  // accepts layer 3 alone.
  raycaster_->SetEventMask(1u << 3);
  EXPECT_EQ(Names(raycaster_->Raycast(screen)), (std::vector<std::string>{"B"}));
  raycaster_->SetEventMask(kAllLayers);

  raycaster_->SetEnabled(false);  // the camera's input lock
  EXPECT_TRUE(raycaster_->Raycast(screen).empty());
  raycaster_->SetEnabled(true);
  camera_->SetEnabled(false);
  EXPECT_TRUE(raycaster_->Raycast(screen).empty());
  camera_->SetEnabled(true);

  // A moved object is hit where it is now, without a frame in between.
  a->Owner()->SetPosition({-1, -2, 0});
  EXPECT_EQ(Names(raycaster_->Raycast(screen)), (std::vector<std::string>{"B"}));
  // (-1.4, -2.4) lies within half a unit of A's new centre on both axes.
  EXPECT_EQ(Names(raycaster_->Raycast(camera_->WorldToScreenPoint({-1.4f, -2.4f, 0}))),
            (std::vector<std::string>{"A"}));
}

TEST_F(RaycasterTest, APopupRaycasterWorksBesideTheRoomsOwn) {
  constexpr int kPopupLayer = 5;
  camera_->SetCullingMask(~(1u << kPopupLayer));
  SceneObject* popupCamObject = scene_.CreateObject("PopupCamera");
  popupCamObject->SetLocalPosition({100, 0, -10});
  auto* popupCamera = popupCamObject->AddComponent<Camera>();
  // The higher depth puts the popup's raycaster ahead of the room's in Active, although it was
  // created later.
  popupCamera->SetDepth(1);
  popupCamera->SetCullingMask(1u << kPopupLayer);
  auto* popupRaycaster = popupCamObject->AddComponent<PhysicsRaycaster2D>();
  popupRaycaster->SetEventMask(1u << kPopupLayer);

  Box("Room", {0, 0, 0});
  Box("Behind", {100, 0, 0});  // a room object under the popup, on the room's layer
  Box("Button", {100, 0, 0})->Owner()->SetLayer(kPopupLayer);

  EXPECT_EQ(PhysicsRaycaster2D::Active(scene_), (std::vector<PhysicsRaycaster2D*>{popupRaycaster, raycaster_}));
  // Behind and Button share one place under this camera, so the layer masks alone tell them apart.
  EXPECT_EQ(Names(popupRaycaster->Raycast(Centre())), (std::vector<std::string>{"Button"}));
  EXPECT_EQ(Names(raycaster_->Raycast(Centre())), (std::vector<std::string>{"Room"}));

  raycaster_->SetEnabled(false);  // the popup locks the room's input
  EXPECT_EQ(PhysicsRaycaster2D::Active(scene_), (std::vector<PhysicsRaycaster2D*>{popupRaycaster}));
  EXPECT_EQ(Names(popupRaycaster->Raycast(Centre())), (std::vector<std::string>{"Button"}));
  popupCamObject->SetActive(false);
  EXPECT_TRUE(PhysicsRaycaster2D::Active(scene_).empty());
}

// With no PhysicsWorld2D for the engine there is nothing to query, and the cast has to come back
// empty instead of failing.
TEST(RaycasterWithoutWorldTest, HitsNothing) {
  Engine engine(EngineOptions{.headless = true});
  SceneObject* cam = engine.GetScene().CreateObject("Camera");
  cam->AddComponent<Camera>();
  auto* raycaster = cam->AddComponent<PhysicsRaycaster2D>();
  engine.GetScene().CreateObject("Box")->AddComponent<BoxCollider2D>();
  EXPECT_TRUE(raycaster->Raycast({270, 480}).empty());
}

}  // namespace
}  // namespace engine

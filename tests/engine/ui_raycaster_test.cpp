// What the pointer touches on canvases, and how it reaches interface handlers.
#include "engine/ui_raycaster.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/camera.h"
#include "engine/engine.h"
#include "engine/event_system.h"
#include "engine/physics.h"
#include "engine/physics_raycaster.h"
#include "engine/ui.h"
#include "engine/ui_image.h"
#include "engine/ui_mask.h"

namespace engine {
namespace {

// Builds small canvases in a headless engine and checks which objects a screen point hits, in what
// order, and which click handlers a tap reaches. Hits asks the fixture's own raycaster, while
// AllHits asks the event system, which also gathers other canvases and physics colliders. Tap goes
// the whole way, from injected input through engine frames to Clicker. Clicker reports through
// this pointer, which SetUp aims at the fixture's list and TearDown resets, so it is valid only
// while a test runs.
std::vector<std::string>* gClicks = nullptr;

class Clicker : public Component, public IPointerClickHandler {
 public:
  void OnPointerClick(const PointerEventData&) override { gClicks->push_back(Owner()->Name()); }
};

class UiRaycasts : public ::testing::Test {
 protected:
  // The registry is shared by the whole process, so it is cleared before the first canvas is made:
  // entries left by earlier tests go, and anything the new canvas enters is kept.
  void SetUp() override {
    CanvasUpdateRegistry::Instance().Clear();
    gClicks = &clicks_;
    canvas_ = MakeCanvas("Canvas", 0);
    raycaster_ = canvas_->Owner()->GetComponent<GraphicRaycaster>();
  }
  void TearDown() override { gClicks = nullptr; }

  Canvas* MakeCanvas(const std::string& name, int order) {
    SceneObject* o = scene_.CreateObject(name);
    auto* c = o->AddComponent<Canvas>();
    c->SetSortingOrder(order);
    o->AddComponent<GraphicRaycaster>();
    return c;
  }
  // A null parent means the fixture's canvas. Anchors and pivot are all centred, so the offset is
  // measured from the parent's centre; with the defaults the image covers x 310 to 410 and y 590
  // to 690 on screen.
  UiImage* Image(const std::string& name, SceneObject* parent, Vec2 size = {100, 100}, Vec2 at = {0, 0}) {
    SceneObject* o = scene_.CreateObject(name, parent ? parent : canvas_->Owner());
    o->AddComponent<RectTransform>()->Set({0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, at, size);
    return o->AddComponent<UiImage>();
  }
  std::vector<std::string> Hits(Vec2 at) {
    std::vector<RaycastResult> hits;
    raycaster_->Raycast(at, hits);
    return Names(hits);
  }
  // Unlike Hits, this goes through the event system, so the order between several raycasters is
  // tested as well as the order within one.
  std::vector<std::string> AllHits(Vec2 at) {
    std::vector<RaycastResult> hits;
    events_.RaycastAll(at, hits);
    return Names(hits);
  }
  static std::vector<std::string> Names(const std::vector<RaycastResult>& hits) {
    std::vector<std::string> out;
    for (const auto& h : hits) out.push_back(h.Object()->Name());
    return out;
  }
  // The function is held for exactly one engine frame and run by the input hook. Resetting it
  // afterwards keeps a later frame from repeating the same input.
  void Frame(std::function<void(InputState&)> inject = {}) {
    inject_ = std::move(inject);
    engine_.Frame();
    inject_ = nullptr;
  }
  // Press and release go into separate frames, so the event system sees the button held before it
  // sees it let go. The point is captured by value because the function runs later, inside the
  // frame.
  void Tap(Vec2 p) {
    Frame([p](InputState& in) {
      in.MouseMove(p);
      in.MouseButton(0, true, p);
    });
    Frame([p](InputState& in) { in.MouseButton(0, false, p); });
  }

  const Vec2 centre_{360, 640};
  // The engine comes first because the members below are built from it, and reverse destruction
  // order keeps it alive until they are gone.
  Engine engine_{EngineOptions{.headless = true, .fixedDeltaTime = 0.02f, .screenWidth = 720, .screenHeight = 1280}};
  PhysicsWorld2D physics_{engine_};
  EventSystem events_{engine_};
  std::function<void(InputState&)> inject_;
  // Declared after the function it tests, so that function is already constructed, and empty, when
  // the hook is added. Frames run without input find it empty and inject nothing.
  int hook_ = engine_.AddHook(FramePhase::Input, [this] {
    if (inject_) inject_(engine_.Input());
  });
  UiSystem ui_{engine_};
  Scene& scene_ = engine_.GetScene();
  Canvas* canvas_ = nullptr;
  GraphicRaycaster* raycaster_ = nullptr;
  std::vector<std::string> clicks_;
};

// A parent is drawn before its child and a sibling before the siblings made after it; hits run the
// other way, so Front comes before Child and Child before Back.
TEST_F(UiRaycasts, HitsComeFrontToBackInDrawingOrder) {
  UiImage* back = Image("Back", nullptr);
  Image("Child", back->Owner());
  UiImage* front = Image("Front", nullptr);
  Image("Aside", nullptr, {100, 100}, {200, 0});
  EXPECT_EQ(Hits(centre_), (std::vector<std::string>{"Front", "Child", "Back"}));
  // The image sits 200 to the right of the centre, so it covers x 510 to 610, and 560 is its
  // middle.
  EXPECT_EQ(Hits({560, 640}), (std::vector<std::string>{"Aside"}));
  EXPECT_TRUE(Hits({100, 100}).empty());

  front->SetRaycastTarget(false);
  EXPECT_EQ(Hits(centre_), (std::vector<std::string>{"Child", "Back"}));
  // Disabling the image takes only that image out, and its child still answers. Deactivating the
  // object below takes the whole subtree, and Front is no longer a target, so nothing is left.
  back->SetEnabled(false);
  EXPECT_EQ(Hits(centre_), (std::vector<std::string>{"Child"}));
  back->Owner()->SetActive(false);
  EXPECT_TRUE(Hits(centre_).empty());
}

TEST_F(UiRaycasts, AGroupThatDoesNotBlockLetsThePointerThrough) {
  Image("Back", nullptr);
  SceneObject* panel = scene_.CreateObject("Panel", canvas_->Owner());
  panel->AddComponent<RectTransform>();
  Image("Front", panel);
  auto* group = panel->AddComponent<CanvasGroup>();
  // The group sits on the panel but governs the image beneath it. Back is outside the panel, so it
  // is still hit.
  group->SetBlocksRaycasts(false);
  EXPECT_EQ(Hits(centre_), (std::vector<std::string>{"Back"}));
  // A group below that ignores its parents blocks again.
  auto* own = panel->Find("Front")->AddComponent<CanvasGroup>();
  own->SetIgnoreParentGroups(true);
  EXPECT_EQ(Hits(centre_), (std::vector<std::string>{"Front", "Back"}));
  // The panel's group still holds its non-blocking setting, but a disabled group has no say, so
  // Front is hit even with no group left to shield it.
  group->SetEnabled(false);
  own->SetEnabled(false);
  EXPECT_EQ(Hits(centre_), (std::vector<std::string>{"Front", "Back"}));
}

TEST_F(UiRaycasts, HigherCanvasesAnswerFirstAndAllOfThemBeforeTheRoom) {
  Image("Low", nullptr);
  Canvas* popup = MakeCanvas("Popup", 5);
  Image("High", popup->Owner());
  // A box in the room under the same point.
  SceneObject* cameraObject = scene_.CreateObject("Camera");
  cameraObject->SetLocalPosition({0, 0, -10});
  cameraObject->AddComponent<Camera>();
  cameraObject->AddComponent<PhysicsRaycaster2D>();
  scene_.CreateObject("Box")->AddComponent<BoxCollider2D>();
  EXPECT_EQ(AllHits(centre_), (std::vector<std::string>{"High", "Low", "Box"}));
  // An order of -1 is below the first canvas's 0, so the two canvases swap places, while the box
  // stays last whatever the canvas order.
  popup->SetSortingOrder(-1);
  EXPECT_EQ(AllHits(centre_), (std::vector<std::string>{"Low", "High", "Box"}));
  // Only the raycaster is switched off. The canvas and its image stay active, yet nothing on them
  // can be hit.
  popup->Owner()->GetComponent<GraphicRaycaster>()->SetEnabled(false);
  EXPECT_EQ(AllHits(centre_), (std::vector<std::string>{"Low", "Box"}));
}

TEST_F(UiRaycasts, ClippedPartsAreNotHit) {
  SceneObject* mask = scene_.CreateObject("Mask", canvas_->Owner());
  mask->AddComponent<RectTransform>()->SetSizeDelta({100, 100});
  mask->AddComponent<RectMask>();
  // The image spans x 210 to 510 but the mask only 310 to 410, so 480 lies on the image and still
  // misses.
  UiImage* wide = Image("Wide", mask, {300, 50});
  EXPECT_EQ(Hits(centre_), (std::vector<std::string>{"Wide"}));
  EXPECT_TRUE(Hits({480, 640}).empty());  // on the image, outside the mask
  // Wholly outside the mask: culled, neither drawn nor hit, and told.
  UiImage* away = Image("Away", mask, {50, 50}, {300, 0});
  std::vector<bool> states;
  away->OnCullStateChanged().AddListener([&](bool culled) { states.push_back(culled); });
  // Cull states are brought up to date during a frame, so the listener must be added before it to
  // hear the first change.
  engine_.Frame();
  EXPECT_TRUE(away->GetCanvasRenderer().Cull());
  EXPECT_FALSE(wide->GetCanvasRenderer().Cull());
  // Exact lists show that the listener is called once per change: one entry for leaving, and one
  // more after coming back.
  EXPECT_EQ(states, (std::vector<bool>{true}));
  away->Owner()->GetComponent<RectTransform>()->SetAnchoredPosition({0, 0});
  engine_.Frame();
  EXPECT_EQ(states, (std::vector<bool>{true, false}));
}

// Still frames keep the culling as it is; each way an entry can leave the mask or come back into
// it is seen by the next frame.
TEST_F(UiRaycasts, CullingFollowsEveryWayAnEntryLeavesTheMaskAndComesBack) {
  SceneObject* mask = scene_.CreateObject("Mask", canvas_->Owner());
  RectTransform* maskRect = mask->AddComponent<RectTransform>();
  maskRect->SetSizeDelta({100, 100});
  mask->AddComponent<RectMask>();
  // The holder stands between mask and entry so that moving a parent can be tested apart from
  // moving the entry itself.
  SceneObject* holder = scene_.CreateObject("Holder", mask);
  holder->AddComponent<RectTransform>()->SetSizeDelta({100, 100});
  UiImage* entry = Image("Entry", holder, {50, 50});
  RectTransform* entryRect = entry->Owner()->GetComponent<RectTransform>();
  struct Case {
    const char* change;
    std::function<void()> apply;
    bool culled;
  };
  // The steps build on each other and must keep their order. The entry is 50 wide in a mask
  // reaching 50 each way from its centre, so a shift of 300 puts it wholly outside.
  const Case cases[] = {
      {"anchored position out",
       [&] {
         entryRect->SetAnchoredPosition({300, 0});
       },
       true},
      {"anchored position back",
       [&] {
         entryRect->SetAnchoredPosition({0, 0});
       },
       false},
      {"the object itself moved out",
       [&] {
         entry->Owner()->SetLocalPosition({0, 300, 0});
       },
       true},
      {"and back",
       [&] {
         entry->Owner()->SetLocalPosition({0, 0, 0});
       },
       false},
      {"its parent moved out",
       [&] {
         holder->SetLocalPosition({-300, 0, 0});
       },
       true},
      {"the mask grown over it",
       [&] {
         // The holder is still 300 to the left, so the entry spans -325 to -275, which a mask
         // reaching 400 each way takes in again.
         maskRect->SetSizeDelta({800, 800});
       },
       false},
      {"the mask shrunk",
       [&] {
         maskRect->SetSizeDelta({100, 100});
       },
       true},
      {"its parent back",
       [&] {
         holder->SetLocalPosition({0, 0, 0});
       },
       false},
      {"its pivot far off",
       [&] {
         // A pivot of 8 on a width of 50 puts the rectangle 400 to 350 left of its pivot point,
         // outside the mask although the position has not changed.
         entryRect->SetPivot({8, 0.5f});
       },
       true},
      {"its pivot back",
       [&] {
         entryRect->SetPivot({0.5f, 0.5f});
       },
       false},
  };
  engine_.Frame();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    c.apply();
    engine_.Frame();
    EXPECT_EQ(entry->GetCanvasRenderer().Cull(), c.culled);
    // Two frames without a change check that the state is kept and not lost once nothing is marked
    // as moved.
    engine_.Frame();
    engine_.Frame();
    EXPECT_EQ(entry->GetCanvasRenderer().Cull(), c.culled) << "after still frames";
  }
}

TEST_F(UiRaycasts, ATapReachesTheImageOrWhatLiesBehindIt) {
  SceneObject* cameraObject = scene_.CreateObject("Camera");
  cameraObject->SetLocalPosition({0, 0, -10});
  cameraObject->AddComponent<Camera>();
  cameraObject->AddComponent<PhysicsRaycaster2D>();
  SceneObject* box = scene_.CreateObject("Box");
  box->AddComponent<BoxCollider2D>();
  box->AddComponent<Clicker>();
  UiImage* button = Image("Button", nullptr);
  button->Owner()->AddComponent<Clicker>();
  Frame();
  Tap(centre_);
  EXPECT_EQ(clicks_, (std::vector<std::string>{"Button"}));
  // A cover that does not block touches lets the tap reach the room.
  button->Owner()->AddComponent<CanvasGroup>()->SetBlocksRaycasts(false);
  Tap(centre_);
  // The list is not emptied between taps, so a single added entry also proves that the button was
  // not clicked again.
  EXPECT_EQ(clicks_, (std::vector<std::string>{"Button", "Box"}));
}

TEST_F(UiRaycasts, ARaycasterEnabledBeforeTheEventSystemJoinsIt) {
  // Another engine whose event system is made after the canvas.
  Engine other{EngineOptions{.headless = true, .fixedDeltaTime = 0.02f, .screenWidth = 720, .screenHeight = 1280}};
  UiSystem ui{other};
  SceneObject* o = other.GetScene().CreateObject("Canvas");
  o->AddComponent<Canvas>();
  o->AddComponent<GraphicRaycaster>();
  SceneObject* image = other.GetScene().CreateObject("Image", o);
  image->AddComponent<RectTransform>();
  image->AddComponent<UiImage>();
  EventSystem events{other};
  std::vector<RaycastResult> hits;
  events.RaycastAll(centre_, hits);
  // The canvas was enabled when this engine had no event system, so its raycaster is not yet known
  // to the new one; the next frame brings it in.
  EXPECT_TRUE(hits.empty());
  other.Frame();
  events.RaycastAll(centre_, hits);
  EXPECT_EQ(Names(hits), (std::vector<std::string>{"Image"}));
}

}  // namespace
}  // namespace engine

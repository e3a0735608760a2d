/*
 * Checks that a handle stops resolving once its target is destroyed, whether at the end of a frame
 * or by an explicit flush, and that a new object in the same slot doesn't bring it back.
 */
#include "engine/handle.h"

#include <gtest/gtest.h>

#include "engine/engine.h"

namespace engine {
namespace {

struct Probe : Component {};

TEST(Handle, ReadsMissingAfterDestroyAtEndOfFrame) {
  Engine e(EngineOptions{.headless = true, .fixedDeltaTime = 0.02f});
  SceneObject* o = e.GetScene().CreateObject("A");
  Probe* p = o->AddComponent<Probe>();
  Handle<SceneObject> ho(o);
  Handle<Probe> hp(p);
  Destroy(o);
  EXPECT_TRUE(ho);  // destroy is deferred to the end of the frame
  e.Frame();
  EXPECT_FALSE(ho);
  // The component goes with its owner, though only the object was destroyed.
  EXPECT_FALSE(hp);
  EXPECT_TRUE(hp.IsStale());
  // A handle that never had a target is empty but not stale.
  EXPECT_FALSE(Handle<Probe>().IsStale());
}

TEST(Handle, ReusedSlotDoesNotRevive) {
  Engine e(EngineOptions{.headless = true});
  SceneObject* a = e.GetScene().CreateObject("A");
  Handle<SceneObject> old(a);
  Destroy(a);
  // Carries out the pending destroy without a frame, freeing the slot for B.
  e.GetScene().FlushDestroys();
  SceneObject* b = e.GetScene().CreateObject("B");
  // Proves the slot was really reused; otherwise the next check would show nothing about reuse.
  EXPECT_EQ(old.Id().index, Handle<SceneObject>(b).Id().index);
  EXPECT_FALSE(old);
}

}  // namespace
}  // namespace engine

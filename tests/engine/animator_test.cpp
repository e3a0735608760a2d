/*
 * Runs animators on a headless engine with a fixed step of 1/16 s and checks their states, clip
 * sampling, cross fades, events and error reports. A typical test loads a controller from the test
 * data, sets triggers, bools or a speed, runs frames and then reads the state name, the normalized
 * time and the animated values. Animation events end in a probe component, which writes to a list
 * in the fixture through a global pointer. Types have to be registered and the asset root set
 * before a controller is loaded, so the set-up does both first.
 */
#include "engine/animator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/assets.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/renderers.h"
#include "engine/scene_data.h"
#include "engine/sprite.h"
#include "engine/type_registry.h"

namespace engine {
namespace {

// A binary fraction, so clip times add up exactly.
constexpr float kStep = 1.0f / 16;

// Hears animation events: every note lands in one log shared by all probes.
std::vector<std::string>* gNotes = nullptr;

// Stands in for a game component that receives animation events. The animator reaches its methods
// by name through the type registry, so they have to be registered below.
class AnimationProbe : public Component {
 public:
  void Note(const std::string& text) {
    if (gNotes) gNotes->push_back(text);
  }
  void DestroySelf() {
    // Noted before the destruction, so the list shows that the event arrived even though its
    // receiver is gone afterwards.
    if (gNotes) gNotes->push_back("destroy");
    engine::Destroy(Owner());
  }
};

void RegisterProbe() {
  // These names are what the JSON data uses under "component" and "call"; renaming one here breaks
  // the clips that mention it. The registration is repeated for each test.
  TypeRegistry::Component<AnimationProbe>("AnimationProbe")
      .Method("Note", &AnimationProbe::Note)
      .Method("DestroySelf", &AnimationProbe::DestroySelf);
}

class Animation : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterRenderTypes();
    RegisterAnimatorTypes();
    RegisterProbe();
    Assets::SetRoot(NOLVEX_TEST_DATA);
    gNotes = &notes_;
    // Collects everything above plain information, so an empty list at a test's end means neither
    // warnings nor errors were logged.
    sink_ = Log::AddSink([this](const LogEntry& entry) {
      if (entry.level != LogLevel::Info) warnings_.push_back(entry.text);
    });
    e_.Frame();  // the first frame runs no time
  }
  void TearDown() override {
    // The sink points at this fixture and the asset caches are static, so all of them have to be
    // let go before the next test builds its own.
    Log::RemoveSink(sink_);
    gNotes = nullptr;
    Assets::ClearCache();
    SceneData::ClearCache();
    Assets::SetRoot({});
  }

  Scene& scene() { return e_.GetScene(); }
  void Run(float seconds) {
    // Rounds to whole frames, so 0.25 s is 4 frames and 0 s is none. Times that are not multiples
    // of 1/16 would be run inexactly.
    for (long i = std::lround(seconds / kStep); i > 0; --i) e_.Frame();
  }
  // One frame that runs this many seconds.
  void Jump(float seconds) {
    // Stretches a single frame through the time scale: for 0.75 s the scale is 12, and 12 steps of
    // 1/16 pass at once. This tests what happens when one frame crosses several clip ends or
    // events.
    e_.Clock().timeScale = seconds / kStep;
    e_.Frame();
    e_.Clock().timeScale = 1;
  }
  Animator* Make(const std::string& controller, const std::string& name = "Thing") {
    SceneObject* o = scene().CreateObject(name);
    auto* a = o->AddComponent<Animator>();
    // The default state is entered as soon as the controller is set; tests read its name before
    // they run a frame.
    a->SetController(Assets::Load<AnimatorController>(controller));
    return a;
  }

  Engine e_{EngineOptions{.headless = true, .fixedDeltaTime = kStep, .seed = 1, .seedGiven = true}};
  std::vector<std::string> notes_;
  std::vector<std::string> warnings_;
  int sink_ = 0;
};

TEST_F(Animation, TriggersAndBoolsChangeStatesAndATriggerIsConsumedByItsTransition) {
  Animator* a = Make("scenes/animator/lever.json");
  EXPECT_EQ(a->CurrentStateName(), "Idle");
  struct Step {
    const char* trigger;  // set before the frame, or null
    int lit;              // -1: leave the bool; else its new value
    const char* state;    // after the frame
    bool pullStillSet;
  };
  // The steps build on each other, as each starts in the state and with the parameters the one
  // before left behind.
  const Step steps[] = {
      // A kept trigger would take Pulled straight back to Idle in the same frame.
      {"Pull", -1, "Pulled", false},
      {nullptr, -1, "Pulled", false},
      {"Pull", -1, "Idle", false},
      {nullptr, 1, "Glow", false},
      {nullptr, -1, "Glow", false},  // a bool holds
      // No way out of Glow takes Pull: it waits, set, until one does.
      {"Pull", -1, "Glow", true},
      {nullptr, 0, "Pulled", false},  // Glow to Idle on the bool, then Idle to Pulled on the waiting trigger
  };
  int i = 0;
  for (const Step& s : steps) {
    if (s.trigger) a->SetTrigger(s.trigger);
    if (s.lit >= 0) a->SetBool("Lit", s.lit == 1);
    e_.Frame();
    EXPECT_EQ(a->CurrentStateName(), s.state) << "step " << i;
    EXPECT_EQ(a->IsTriggerSet("Pull"), s.pullStillSet) << "step " << i;
    ++i;
  }
  EXPECT_FALSE(a->GetBool("Lit"));

  a->SetTrigger("Pull");
  a->ResetTrigger("Pull");
  e_.Frame();
  EXPECT_EQ(a->CurrentStateName(), "Pulled") << "a reset trigger fires nothing";
  EXPECT_TRUE(warnings_.empty());

  // A name the controller does not have, and a name that belongs to a parameter of another kind,
  // are both reported and otherwise ignored, so the state stays as it is.
  a->SetTrigger("Nope");
  a->SetBool("Pull", true);
  e_.Frame();
  EXPECT_EQ(a->CurrentStateName(), "Pulled");
  EXPECT_FALSE(a->IsTriggerSet("Pull")) << "a bool write never reaches a trigger";
  ASSERT_EQ(warnings_.size(), 2u);
  EXPECT_NE(warnings_[0].find("no trigger \"Nope\""), std::string::npos) << warnings_[0];
  EXPECT_NE(warnings_[0].find("/Thing"), std::string::npos) << warnings_[0];
  EXPECT_NE(warnings_[1].find("no bool \"Pull\""), std::string::npos) << warnings_[1];
}

TEST_F(Animation, AnExitTimeSplitsTheFrameAndGatesATrigger) {
  Animator* a = Make("scenes/animator/chain.json");
  SceneObject* o = a->Owner();
  Jump(0.75f);  // A runs out at 0.5; B gets the other quarter second
  EXPECT_EQ(a->CurrentStateName(), "B");
  EXPECT_FLOAT_EQ(a->NormalizedTime(), 0.25f);
  EXPECT_FLOAT_EQ(o->LocalPosition().x, 10.25f);

  a->SetTrigger("Go");
  // B now stands at 0.25 + 0.125 = 0.375, short of the exit time of 0.5, so the trigger is kept
  // and not used up.
  Run(0.125f);
  EXPECT_EQ(a->CurrentStateName(), "B") << "Go waits for half of B";
  EXPECT_TRUE(a->IsTriggerSet("Go"));
  Jump(0.5f);  // B reaches 0.5 after 0.125 s; C gets the rest
  EXPECT_EQ(a->CurrentStateName(), "C");
  EXPECT_FLOAT_EQ(a->NormalizedTime(), 0.375f) << "a state without a clip counts as a second long";
  EXPECT_FALSE(a->IsTriggerSet("Go"));
  EXPECT_FLOAT_EQ(o->LocalPosition().x, 10.5f) << "C keys nothing: B's last pose stays";
}

TEST_F(Animation, ATriggerAfterTheExitTimeFiresAtOnce) {
  Animator* a = Make("scenes/animator/chain.json");
  // A takes 0.5 s and B the other 0.875 s, which is already past its exit time of 0.5. The trigger
  // then does not wait for the next pass: it is taken at the start of the next frame, and C gets
  // that whole frame of 1/16 s.
  Jump(0.5f + 0.875f);  // B at 0.875
  EXPECT_EQ(a->CurrentStateName(), "B");
  a->SetTrigger("Go");
  e_.Frame();
  EXPECT_EQ(a->CurrentStateName(), "C");
  EXPECT_FLOAT_EQ(a->NormalizedTime(), kStep);
}

TEST_F(Animation, NormalizedTimeGrowsPastOneOnLoopsAndOnHeldClips) {
  Animator* a = Make("scenes/animator/timing.json");
  SceneObject* o = a->Owner();
  EXPECT_EQ(a->CurrentStateName(), "Spin");
  // The clip is 1 s long and turns once, so 1.5 s is one full turn and a half. Whole passes stay
  // in the normalized time instead of being cut off.
  Run(1.5f);
  EXPECT_FLOAT_EQ(a->NormalizedTime(), 1.5f);
  EXPECT_NEAR(o->LocalEulerAngles().z, 180.0f, 1e-3f) << "half way round on the second loop";
  AnimatorStateInfo info = a->CurrentStateInfo();
  EXPECT_TRUE(info.IsName("Spin"));
  EXPECT_TRUE(info.loop);
  EXPECT_FLOAT_EQ(info.length, 1.0f);

  a->SetTrigger("Drop");
  // The trigger is taken before the first of these eight frames moves any time, so all 0.5 s
  // belong to Drop.
  Run(0.5f);
  EXPECT_EQ(a->CurrentStateName(), "Drop");
  EXPECT_FLOAT_EQ(a->NormalizedTime(), 0.5f);
  EXPECT_FLOAT_EQ(o->LocalPosition().y, -1.0f);
  // A room waits for 1.1 to know a play has run out: the pose holds, the time goes on.
  Run(0.625f);
  EXPECT_FLOAT_EQ(a->NormalizedTime(), 1.125f);
  EXPECT_FLOAT_EQ(o->LocalPosition().y, -2.0f);
  EXPECT_FALSE(a->CurrentStateInfo().loop);

  // Once the held pose is written the animator leaves it to others.
  o->SetLocalPosition({3, 3, 0});
  Run(0.25f);
  EXPECT_EQ(o->LocalPosition(), (Vec3{3, 3, 0}));
  EXPECT_FLOAT_EQ(a->NormalizedTime(), 1.375f);
}

TEST_F(Animation, SpeedZeroFreezesAndSpeedTwoDoublesForTheAnimatorAndPerState) {
  struct Case {
    float animatorSpeed;
    bool fastState;
    float expected;  // normalized time after 0.25 s
  };
  // The gain is 0.25 s times the animator's speed times 2 in the fast state, so the two doublings
  // give 1.0. A negative speed reads back as it was set, but time stands still instead of running
  // backwards.
  const Case cases[] = {{1, false, 0.25f}, {0, false, 0},   {2, false, 0.5f},
                        {1, true, 0.5f},   {2, true, 1.0f}, {-1, false, 0}};
  int n = 0;
  for (const Case& c : cases) {
    Animator* a = Make("scenes/animator/timing.json", "Case" + std::to_string(n++));
    if (c.fastState) a->SetTrigger("Fast");
    // This frame already moves the state on by one step, so the gain is measured from the time
    // read after it.
    e_.Frame();  // takes the transition; a quarter second from here
    float start = a->NormalizedTime();
    a->SetSpeed(c.animatorSpeed);
    EXPECT_FLOAT_EQ(a->Speed(), c.animatorSpeed);
    Run(0.25f);
    EXPECT_FLOAT_EQ(a->NormalizedTime() - start, c.expected)
        << "speed " << c.animatorSpeed << (c.fastState ? " in the double-speed state" : "");
    // Takes this case's animator out of the scene before the next one is made.
    a->Owner()->SetActive(false);
  }
}

TEST_F(Animation, StopHaltsUntilEnabledAgainAndADisabledAnimatorStandsStill) {
  Animator* a = Make("scenes/animator/timing.json");
  SceneObject* o = a->Owner();
  Run(0.25f);
  a->Stop();
  // A value the clip would not produce at this time, so a write by the stopped animator would
  // show.
  o->SetLocalEulerAngles({0, 0, 7});
  Run(0.25f);
  EXPECT_TRUE(a->Stopped());
  EXPECT_FLOAT_EQ(a->NormalizedTime(), 0.25f);
  EXPECT_FLOAT_EQ(o->LocalEulerAngles().z, 7.0f) << "a stopped animator writes nothing";

  a->SetEnabled(false);
  Run(0.25f);
  EXPECT_FLOAT_EQ(a->NormalizedTime(), 0.25f);
  // Enabling clears the stop but not the time: 0.25 + 0.25 s gives half a turn, 180 degrees.
  a->SetEnabled(true);
  EXPECT_FALSE(a->Stopped());
  Run(0.25f);
  EXPECT_FLOAT_EQ(a->NormalizedTime(), 0.5f) << "enabled again, it goes on from where it was";
  EXPECT_NEAR(o->LocalEulerAngles().z, 180.0f, 1e-3f);
}

TEST_F(Animation, TransformColourSpriteAndActiveKeysAtKnownTimes) {
  // The whole tree is built before the controller is set, because that is when the animated
  // targets are looked up. One added later would need a Rebind.
  SceneObject* o = scene().CreateObject("Thing");
  o->SetLocalPosition({0, 0, 5});
  SceneObject* body = scene().CreateObject("Body", o);
  auto* sprite = body->AddComponent<SpriteRenderer>();
  SceneObject* spark = scene().CreateObject("Spark", body);
  auto* label = scene().CreateObject("Label", o)->AddComponent<TextRenderer>();
  label->SetColor({1, 0, 0, 1});
  auto* a = o->AddComponent<Animator>();
  a->SetController(Assets::Load<AnimatorController>("scenes/animator/keys.json"));
  auto spriteA = Assets::Load<Sprite>("scenes/animator/sprites/a.json");
  auto spriteB = Assets::Load<Sprite>("scenes/animator/sprites/b.json");

  struct Expect {
    float at;
    Vec2 position;
    float rotation, scale, grey, labelAlpha;
    bool spriteIsB, sparkActive;
  };
  // Numbers are interpolated between their keys, so rotation passes 45 on its way to 90 and again
  // on its way back. Sprites and active flags switch in one step.
  const Expect expected[] = {
      {0, {0, 0}, 0, 1, 0, 1, false, false},
      {0.25f, {0.5f, 1}, 45, 1.5f, 0.25f, 0.75f, false, false},
      {0.5f, {1, 2}, 90, 2, 0.5f, 0.5f, true, false},  // a sprite key switches at its time
      {0.75f, {1.5f, 3}, 45, 2.5f, 0.75f, 0.25f, true, true},
      {1, {2, 4}, 0, 3, 1, 0, true, true},
      {1.5f, {2, 4}, 0, 3, 1, 0, true, true},  // held
  };
  float now = 0;
  for (const Expect& x : expected) {
    // Runs the difference to the previous row. The first row runs no frame at all and so checks
    // the pose written when the controller was set.
    Run(x.at - now);
    now = x.at;
    SCOPED_TRACE("at " + std::to_string(x.at));
    EXPECT_FLOAT_EQ(o->LocalPosition().x, x.position.x);
    EXPECT_FLOAT_EQ(o->LocalPosition().y, x.position.y);
    EXPECT_FLOAT_EQ(o->LocalPosition().z, 5) << "[x, y] keys keep z";
    EXPECT_FLOAT_EQ(o->LocalEulerAngles().z, x.rotation);
    EXPECT_FLOAT_EQ(o->LocalScale().x, x.scale);
    EXPECT_FLOAT_EQ(o->LocalScale().y, x.scale);
    EXPECT_FLOAT_EQ(o->LocalScale().z, 1) << "a uniform scale key keeps z";
    Color c = sprite->GetColor();
    EXPECT_FLOAT_EQ(c.r, x.grey);
    EXPECT_FLOAT_EQ(c.b, x.grey);
    EXPECT_FLOAT_EQ(c.a, 1 - x.grey / 2);
    EXPECT_FLOAT_EQ(label->GetColor().a, x.labelAlpha);
    EXPECT_FLOAT_EQ(label->GetColor().r, 1) << "an alpha key leaves the colour";
    EXPECT_EQ(sprite->GetSprite(), x.spriteIsB ? spriteB : spriteA);
    EXPECT_EQ(spark->ActiveSelf(), x.sparkActive);
  }
  EXPECT_TRUE(warnings_.empty());
}

TEST_F(Animation, AMissingTargetIsReportedOnceAndSkipped) {
  SceneObject* o = scene().CreateObject("Bare");
  auto* a = o->AddComponent<Animator>();
  a->SetController(Assets::Load<AnimatorController>("scenes/animator/keys.json"));
  // Sixteen frames try to write the missing targets, yet four warnings come out: one for each
  // target, not one for each frame.
  Run(1);
  EXPECT_FLOAT_EQ(o->LocalPosition().y, 4) << "what is there is still animated";
  ASSERT_EQ(warnings_.size(), 4u) << "Body's colour and sprite, Label, Body/Spark";
  EXPECT_NE(warnings_[0].find("/Bare (scenes/animator/keys.json): no object \"Body\" for its color keys"),
            std::string::npos)
      << warnings_[0];

  // A child made later is found by Rebind.
  scene().CreateObject("Label", o)->AddComponent<TextRenderer>();
  a->Rebind();
  // The name is unknown to the controller, which accounts for the fifth warning and shows that
  // warnings are still being collected when the rebinding stays silent.
  a->SetTrigger("None");  // one more warning, and nothing else
  e_.Frame();
  EXPECT_EQ(warnings_.size(), 5u) << "the targets still missing are not reported again";
  EXPECT_FLOAT_EQ(o->Find("Label")->GetComponent<TextRenderer>()->GetColor().a, 0) << "the held pose reaches it";
}

TEST_F(Animation, ACrossFadeMixesBothStatesForItsDuration) {
  Animator* a = Make("scenes/animator/fade.json");
  SceneObject* o = a->Owner();
  EXPECT_FLOAT_EQ(o->LocalPosition().x, -1) << "the default state's pose is written when enabled";
  EXPECT_FALSE(a->IsInTransition());
  a->SetTrigger("Go");
  // The fade lasts 0.5 s, so after half of it both poses weigh the same: 0.5 * -1 + 0.5 * 1 = 0.
  Run(0.25f);
  EXPECT_TRUE(a->IsInTransition());
  EXPECT_EQ(a->CurrentStateName(), "Right") << "the state faded into is current from the start";
  EXPECT_FLOAT_EQ(a->NormalizedTime(), 0.25f);
  EXPECT_FLOAT_EQ(o->LocalPosition().x, 0);
  Run(0.25f);
  EXPECT_FALSE(a->IsInTransition());
  EXPECT_FLOAT_EQ(o->LocalPosition().x, 1);

  a->SetTrigger("Back");
  e_.Frame();
  EXPECT_FLOAT_EQ(o->LocalPosition().x, -1) << "without a duration the switch is instant";
  a->SetTrigger("Go");
  e_.Frame();
  a->SetTrigger("Back");
  // With the frame before it, 5/16 s of the fade have passed. That is 0.625 of its length, and -1
  // + 2 * 0.625 = 0.25.
  Run(0.25f);
  EXPECT_EQ(a->CurrentStateName(), "Right") << "no transition starts during a fade";
  EXPECT_FLOAT_EQ(o->LocalPosition().x, 0.25f);
  // Three more frames complete the 0.5 s. The trigger set during the fade is used in the same
  // frame, and that way back has no duration, so x is -1 at once.
  Run(0.1875f);
  EXPECT_EQ(a->CurrentStateName(), "Left") << "the waiting trigger goes the moment the fade is over";
  EXPECT_FLOAT_EQ(o->LocalPosition().x, -1);
}

TEST_F(Animation, EventsFireOncePerPassInOrderAlsoWhenAFrameJumpsOverSeveral) {
  Animator* a = Make("scenes/animator/events.json");
  a->Owner()->AddComponent<AnimationProbe>();
  e_.Frame();
  EXPECT_EQ(notes_, (std::vector<std::string>{"start"})) << "an event at 0 fires on entry";
  // Ends at exactly 1.0, where one pass stops and the next begins: the event at the end fires
  // first, then the one at time 0 of the new pass.
  Run(1 - kStep);
  EXPECT_EQ(notes_, (std::vector<std::string>{"start", "half", "end", "start"}));
  notes_.clear();
  // The events fall at 1.5, 2.0 twice, 2.5, 3.0 twice and 3.5. Those at 1.0 have been heard
  // already and do not repeat, while the one exactly at the new time counts and is not heard again
  // later.
  Jump(2.5f);  // from 1.0 to 3.5
  EXPECT_EQ(notes_, (std::vector<std::string>{"half", "end", "start", "half", "end", "start", "half"}));
  notes_.clear();
  Run(0.25f);
  EXPECT_TRUE(notes_.empty());

  // A clip that plays once fires once; the named component alone gets it.
  a->Owner()->AddComponent<AnimationProbe>();
  a->SetTrigger("Once");
  Jump(3);
  EXPECT_EQ(notes_, (std::vector<std::string>{"once"}));
  EXPECT_TRUE(warnings_.empty());
}

TEST_F(Animation, AnUnnamedEventReachesEveryComponentWithTheOperation) {
  Animator* a = Make("scenes/animator/events.json");
  a->Owner()->AddComponent<AnimationProbe>();
  a->Owner()->AddComponent<AnimationProbe>();
  // Both probes stand on the same object and get the one event, in contrast to an event that names
  // its component.
  e_.Frame();
  EXPECT_EQ(notes_, (std::vector<std::string>{"start", "start"}));
}

TEST_F(Animation, AnEventWithoutAReceiverIsLoggedWithItsClip) {
  Make("scenes/animator/events.json");
  e_.Frame();
  ASSERT_EQ(warnings_.size(), 1u);
  // The index is the event's place in the clip's list, not its turn in time: the first event to
  // fire here is the second one written.
  EXPECT_NE(warnings_[0].find("scenes/animator/events.json: states[0].clip.events[1]: animation event Note found "
                              "no receiver on /Thing"),
            std::string::npos)
      << warnings_[0];
}

TEST_F(Animation, AnObjectDestroyedByItsOwnEventStopsCleanly) {
  Animator* a = Make("scenes/animator/events.json");
  a->Owner()->AddComponent<AnimationProbe>();
  Handle<SceneObject> object(a->Owner());
  Handle<Animator> animator(a);
  // The trigger is taken before the default state plays, so that state's event at time 0 is not
  // among the notes.
  a->SetTrigger("Doom");
  notes_.clear();
  Jump(3);
  EXPECT_EQ(notes_, (std::vector<std::string>{"a", "destroy"})) << "nothing after the destroying event";
  // The handles turn false once their objects are destroyed. The plain pointer must not be used
  // from here on, so the test asks the handles instead.
  EXPECT_FALSE(object);
  EXPECT_FALSE(animator);
  Run(0.5f);
  EXPECT_EQ(notes_.size(), 2u);
}

TEST_F(Animation, AnEventThatDisablesItsAnimatorEndsTheFrameForIt) {
  Animator* a = Make("scenes/animator/events.json");
  a->Owner()->AddComponent<AnimationProbe>();
  a->SetTrigger("Halt");
  notes_.clear();
  // The frame covers 3 s, but nothing that lies after the disabling event is delivered. The object
  // itself lives on and can still be asked.
  Jump(3);
  EXPECT_EQ(notes_, (std::vector<std::string>{"a"}));
  EXPECT_FALSE(a->Enabled());
  Run(0.5f);
  EXPECT_EQ(notes_.size(), 1u);
}

TEST_F(Animation, AnObjectDestroyedFromOutsideDropsOutOfThePass) {
  Animator* a = Make("scenes/animator/timing.json");
  Make("scenes/animator/timing.json", "Other");
  Handle<Animator> gone(a);
  // Destroyed between two frames, not from an event of its own. The second animator shows that the
  // pass still reaches the ones that remain.
  engine::Destroy(a->Owner());
  Run(0.25f);
  EXPECT_FALSE(gone);
  EXPECT_FLOAT_EQ(scene().Find("Other")->GetComponent<Animator>()->NormalizedTime(), 0.25f);
}

TEST_F(Animation, ALoadedTemplateDrivesItsChildAndCallsItsOwnComponents) {
  SceneObject* chest = SceneData::LoadScene(scene(), "scenes/animator/room.json").front();
  auto* a = chest->GetComponent<Animator>();
  ASSERT_NE(a, nullptr);
  SceneObject* lid = chest->Find("Lid");
  EXPECT_EQ(a->CurrentStateName(), "Closed");

  // Scene call lists reach animators through the operation table.
  auto setTrigger = TypeRegistry::FindComponentType("Animator")->FindMethod("SetTrigger");
  // Stops the test before the null entry or an operation without an argument would be used below.
  ASSERT_TRUE(setTrigger && setTrigger->arg);
  auto arg = setTrigger->newArg();
  *static_cast<std::string*>(arg.get()) = "Open";
  // The argument travels untyped, so the value stored above has to be of exactly the type the
  // operation was registered with, here a string.
  setTrigger->invoke(*a, arg.get());
  e_.Frame();
  EXPECT_EQ(a->CurrentStateName(), "Opening");
  // One frame of the opening clip has already run, so a step is taken off to land on 0.25 s. The
  // clip lasts 0.5 s and turns the lid by 90 degrees, which makes 45 half way.
  Run(0.25f - kStep);
  EXPECT_FLOAT_EQ(lid->LocalEulerAngles().z, 45);
  EXPECT_TRUE(notes_.empty());
  Run(0.25f);
  EXPECT_EQ(a->CurrentStateName(), "Opened");
  EXPECT_FLOAT_EQ(lid->LocalEulerAngles().z, 90);
  EXPECT_EQ(notes_, (std::vector<std::string>{"opened"})) << "the clip file's event reached the chest's probe";
  a->SetTrigger("Close");
  e_.Frame();
  EXPECT_FLOAT_EQ(lid->LocalEulerAngles().z, 0);
}

TEST_F(Animation, BadControllerDataFailsNamingTheKey) {
  // A row gives the text to parse, the path of the key that should be blamed and a piece of the
  // expected message. Paths count list entries from 0, so keys[1][0] is the time of the second
  // key. Text that is not valid JSON has no key to name, hence the empty path in the last row.
  struct Case {
    const char* text;
    const char* key;
    const char* detail;
  };
  const Case cases[] = {
      {"{}", "states", "needs a list of states"},
      {R"({"states": [{"name": "A"}, {"name": "A"}]})", "states[1].name", "two states named \"A\""},
      {R"({"states": [{"name": "A"}], "defaultState": "B"})", "defaultState", "no state named"},
      {R"({"states": [{"name": "A"}], "transitions": [{"from": "A", "to": "B", "exitTime": 1}]})", "transitions[0].to",
       "no state named \"B\""},
      {R"({"states": [{"name": "A"}], "transitions": [{"from": "A", "to": "A"}]})", "transitions[0]",
       "needs a trigger, a bool or an exit time"},
      {R"({"states": [{"name": "A"}], "transitions": [{"from": "A", "to": "A", "trigger": "Go"}]})",
       "transitions[0].trigger", "no parameter named \"Go\""},
      {R"({"parameters": {"Go": "trigger"}, "states": [{"name": "A"}],
          "transitions": [{"from": "A", "to": "A", "bool": "Go"}]})",
       "transitions[0].bool", "not a bool"},
      {R"({"states": [{"name": "A"}], "transitions": [{"from": "A", "to": "A", "exitime": 1}]})",
       "transitions[0].exitime", "unknown key"},
      {R"({"parameters": {"Go": "float"}, "states": [{"name": "A"}]})", "parameters.Go", "expected \"trigger\""},
      {R"({"states": [{"name": "A", "clip": {"curves": [{"property": "rotation", "keys": [[0.5, 0], [0.25, 1]]}]}}]})",
       "states[0].clip.curves[0].keys[1][0]", "time order"},
      {R"({"states": [{"name": "A", "clip": {"curves": [{"property": "size", "keys": [[0, 1]]}]}}]})",
       "states[0].clip.curves[0].property", "unknown property"},
      {R"({"states": [{"name": "A", "clip": {"curves": [{"property": "position", "keys": [[0, 1]]}]}}]})",
       "states[0].clip.curves[0].keys[0][1]", "[x, y] or [x, y, z]"},
      {R"({"states": [{"name": "A", "clip": {"curves": [{"property": "scale", "keys": [[0, 1], [1, [1, 2]]]}]}}]})",
       "states[0].clip.curves[0].keys[1]", "the same number of values"},
      {R"({"states": [{"name": "A", "clip": {"curves": [{"property": "sprite", "keys": [[0, "nowhere.json"]]}]}}]})",
       "states[0].clip.curves[0].keys[0][1]", "sprite \"nowhere.json\" failed to load"},
      {R"({"states": [{"name": "A", "clip": {"length": 0.5, "events": [{"time": 1, "call": "Note", "arg": "x"}]}}]})",
       "states[0].clip.length", "after the clip's end"},
      {R"({"states": [{"name": "A",
          "clip": {"events": [{"time": 0, "component": "AnimationProbe", "call": "Nope"}]}}]})",
       "states[0].clip.events[0].call", "unknown operation \"Nope\" of AnimationProbe"},
      {R"({"states": [{"name": "A",
          "clip": {"events": [{"time": 0, "component": "AnimationProbe", "call": "Note"}]}}]})",
       "states[0].clip.events[0].arg", "needs an argument (string)"},
      {R"({"states": [{"name": "A", "clip": {"events": [{"time": 0, "component": "Nobody", "call": "Note"}]}}]})",
       "states[0].clip.events[0].component", "unknown component type"},
      {R"({"states": [{"name": "A", "clip": "scenes/animator/missing.json"}]})", "states[0].clip",
       "clip \"scenes/animator/missing.json\" failed to load"},
      {"{ \"states\": [", "", "parse error"},
  };
  for (const Case& c : cases) {
    try {
      AnimatorController::Parse("animations/test.json", c.text);
      // Reached when the parser accepted the text; without this line a row that throws nothing
      // would pass unnoticed.
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const AnimationDataError& e) {
      EXPECT_EQ(e.File(), "animations/test.json");
      EXPECT_EQ(e.Key(), c.key) << c.text;
      EXPECT_NE(e.Detail().find(c.detail), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("animations/test.json: "), std::string::npos) << e.what();
    }
  }
}

TEST_F(Animation, ABrokenClipFileFailsTheSceneLoadNamingBothFilesAndTheKey) {
  try {
    SceneData::LoadScene(scene(), "scenes/animator/bad/room.json");
    FAIL() << "the scene loaded";
  } catch (const SceneDataError& e) {
    std::string what = e.what();
    EXPECT_EQ(e.Field(), "Animator.controller");
    // The error passes through three files, from scene to controller to clip, and the message has
    // to keep them all. The field names the place in the scene, and the rest leads to the exact
    // key in the clip file.
    for (const char* part :
         {"scenes/animator/bad/room.json", "scenes/animator/bad/broken.json", "states[0].clip",
          "scenes/animator/bad/broken_clip.json: curves[0].keys[1][0]: keys must be in time order"}) {
      EXPECT_NE(what.find(part), std::string::npos) << part << " in " << what;
    }
  }
  // A failed load must take back the objects it had already created, so the scene is left without
  // the box.
  EXPECT_EQ(scene().Find("Box"), nullptr) << "nothing half-built stays";
}

}  // namespace
}  // namespace engine

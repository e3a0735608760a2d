/*
 * Carries out the two kinds of view transition, fading a renderer's alpha and moving an object,
 * and loads them from JSON files. LoadFile picks the class from the "type" key and has the
 * engine's field reader fill it through an AssetReader, which turns each failure into an exception
 * naming the file and the key path. CreateTask wraps a coroutine that holds handles and copied
 * values, so a running transition needs neither the action nor a surviving target.
 * ExecuteInstantly skips the coroutine and sets the end state in the same call.
 */
#include "level_framework/view_actions.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <typeinfo>
#include <vector>

#include "engine/assets.h"
#include "engine/object.h"
#include "engine/renderers.h"
#include "engine/routine.h"
#include "engine/tween.h"
#include "engine/ui_rect_transform.h"
#include "level_framework/view.h"

namespace BriskoGames::NolvexProject {
namespace {

// Reads the fields of an action file with the scene data's own value readers, so eases and
// enums are spelled as in scenes. An asset is shared by many scenes: it can't point into one.
class AssetReader final : public engine::ValueReader {
 public:
  explicit AssetReader(std::string file) : _file(std::move(file)) {}

  // Throws on every path, so callers need no return after it. Before any field is entered the path
  // is empty and the message is just file and detail; inside one it reads like "file:
  // _position[1]: detail".
  [[noreturn]] void Fail(const std::string& detail) override {
    throw std::runtime_error(_file + (_path.empty() ? "" : ": " + Location()) + ": " + detail);
  }
  void EnterField(std::string_view name) override { _path.push_back(std::string(name)); }
  void EnterIndex(std::size_t index) override { _path.push_back("[" + std::to_string(index) + "]"); }
  void Leave() override { _path.pop_back(); }
  // References in scene data are resolved later through the callback; here it is dropped and the
  // read fails at once.
  void DeferObjectRef(std::string, std::function<void(engine::SceneObject*)>) override {
    Fail("a view action can't refer to scene objects");
  }
  void DeferComponentRef(std::string, std::string, std::string, std::function<bool(engine::Component*)>) override {
    Fail("a view action can't refer to scene objects");
  }
  // Joins the entered parts, with a dot before a name but not before an index or the first part:
  // "_position" then "[1]" gives "_position[1]", and a field "x" inside that would add ".x".
  std::string Location() const override {
    std::string out;
    for (const auto& part : _path) out += (out.empty() || part.front() == '[' ? "" : ".") + part;
    return out;
  }

 private:
  std::string _file;
  std::vector<std::string> _path;
};

template <class T>
std::shared_ptr<ViewAction> ReadAction(const nlohmann::json& fields, AssetReader& reader) {
  auto action = std::make_shared<T>();
  engine::detail::ReadStruct(typeid(T), action.get(), fields, reader);
  return action;
}

// Compares the dynamic type, so a subclass does not match and neither does null. A match is what
// makes the static_cast in the callers valid.
bool IsExactly(const View* view, const std::type_info& type) {
  return view && typeid(*view) == type;
}

template <class Renderer>
void SetAlpha(Renderer* renderer, float alpha) {
  if (!renderer) return;
  engine::Color color = renderer->GetColor();
  color.a = alpha;
  renderer->SetColor(color);
}

engine::Tween StartFade(engine::SpriteRenderer* renderer, float alpha, float duration) {
  return engine::Tweens::Fade(renderer, alpha, duration);
}

engine::Tween StartFade(engine::UiImage* image, float alpha, float duration) {
  // The getter and setter run on later frames, so they hold a handle: once the image is gone the
  // getter reads 0 and the setter does nothing. The tween's target is the same pointer FadeRoutine
  // passes to Kill and IsTweening.
  engine::Handle<engine::UiImage> target(image);
  return engine::Tweens::To(
             [target] {
               engine::UiImage* i = target.Get();
               return i ? i->GetColor().a : 0.0f;
             },
             [target](float a) { SetAlpha(target.Get(), a); }, alpha, duration)
      .SetTarget(image);
}

// Sprite renderers and interface images fade alike.
template <class Renderer>
engine::Routine FadeRoutine(engine::Handle<Renderer> target, float alpha, float duration) {
  // Resolved again after each wait, because the renderer may be destroyed while the routine is
  // suspended and a pointer kept from before would dangle.
  Renderer* renderer = target.Get();
  if (!renderer) co_return;
  if (!renderer->Enabled()) renderer->SetEnabled(true);
  co_yield nullptr;
  if (!(renderer = target.Get())) co_return;
  // The newest fade wins: one still running would fight it for the alpha.
  engine::Tweens::Kill(renderer);
  // The tween layer's default ease: fades are meant to look alike everywhere.
  engine::Tween fade = StartFade(renderer, alpha, duration);
  while (fade.IsPlaying()) co_yield nullptr;
  if (!(renderer = target.Get())) co_return;
  // A fade out overtaken by a fade in leaves the renderer on.
  if (alpha <= 0 && renderer->GetColor().a <= 0 && !engine::Tweens::IsTweening(renderer)) renderer->SetEnabled(false);
}

// The enabled state follows the alpha: 0 switches the renderer off, 0.5 leaves it on at half
// strength.
template <class Renderer>
void SetInstantly(Renderer* renderer, float alpha) {
  if (!renderer) return;
  SetAlpha(renderer, alpha);
  renderer->SetEnabled(alpha > 0);
}

// Interface objects move by their anchored position, so the anchors keep meaning what they say.
engine::Tween StartMove(engine::SceneObject* object, engine::Vec3 position, float duration) {
  engine::RectTransform* rect = object->GetComponent<engine::RectTransform>();
  if (!rect) return engine::Tweens::LocalMove(object, position, duration);
  // Only x and y count for an interface object: a position of (0, -12, 5) moves the anchored
  // position to (0, -12) and the 5 is unused. Other objects take all three values as a local
  // position.
  engine::Handle<engine::RectTransform> target(rect);
  return engine::Tweens::To(
             [target] {
               engine::RectTransform* r = target.Get();
               return r ? r->AnchoredPosition() : engine::Vec2{};
             },
             [target](engine::Vec2 p) {
               if (engine::RectTransform* r = target.Get()) r->SetAnchoredPosition(p);
             },
             position.xy(), duration)
      .SetTarget(object);
}

// Show activates and then waits once before moving, Hide deactivates only after the tween has
// stopped playing, and Undefined just moves. The view and its Actor are fetched anew after each
// wait; a view destroyed on the way ends the routine without the Hide step.
engine::Routine MoveRoutine(engine::Handle<View> target, engine::Vec3 position, float duration, engine::Ease ease,
                            PositionAction::Type type) {
  View* view = target.Get();
  if (!view) co_return;
  if (type == PositionAction::Type::Show) {
    if (Actor* actor = view->Actor()) actor->Show();
    co_yield nullptr;
    if (!(view = target.Get())) co_return;
  }
  Actor* actor = view->Actor();
  if (!actor) co_return;
  engine::Tween move = StartMove(actor->Transform(), position, duration).SetEase(ease);
  while (move.IsPlaying()) co_yield nullptr;
  if (!(view = target.Get())) co_return;
  if (type == PositionAction::Type::Hide) {
    if ((actor = view->Actor())) actor->Hide();
  }
}

}  // namespace

std::shared_ptr<ViewAction> ViewAction::LoadFile(const std::string& assetPath) {
  using json = nlohmann::json;
  const auto file = engine::Assets::Resolve(assetPath);
  AssetReader reader(file.string());
  std::ifstream in(file);
  if (!in) reader.Fail("cannot read the view action");
  json data;
  try {
    // The last two arguments make syntax errors throw and let the file contain comments. The catch
    // below rethrows them with the file name in front.
    data = json::parse(in, nullptr, true, true);
  } catch (const json::parse_error& e) {
    reader.Fail(e.what());
  }
  if (!data.is_object()) reader.Fail("expected an object");
  auto type = data.find("type");
  if (type == data.end() || !type->is_string()) reader.Fail("no \"type\": FadeAction or PositionAction");
  // Copied out first, since the erase below invalidates the iterator. The key is erased because
  // neither action describes a field of that name, leaving only real fields to read.
  const std::string kind = type->get<std::string>();
  data.erase("type");
  if (kind == "FadeAction") return ReadAction<FadeAction>(data, reader);
  if (kind == "PositionAction") return ReadAction<PositionAction>(data, reader);
  reader.Fail("unknown type \"" + kind + "\": expected FadeAction or PositionAction");
}

// ---- FadeAction ----

void FadeAction::Describe(engine::TypeBuilder<FadeAction>& type) {
  type.Field("_alpha", &FadeAction::_alpha).Field("_duration", &FadeAction::_duration);
}

// The renderer is found now rather than when the task runs, so a view without one fails here with
// its object path instead of ending as a fade that does nothing. Alpha and duration are passed by
// value, so the task does not refer back to this action.
TaskPtr FadeAction::CreateTask(View* view) const {
  if (IsExactly(view, typeid(SpriteView))) {
    engine::SpriteRenderer* renderer = static_cast<SpriteView*>(view)->Renderer();
    if (!renderer) throw std::logic_error("SpriteView on " + view->Owner()->Path() + " has no sprite renderer to fade");
    return AsyncTask::Create(FadeRoutine(engine::Handle<engine::SpriteRenderer>(renderer), _alpha, _duration));
  }
  if (IsExactly(view, typeid(ImageView))) {
    engine::UiImage* image = static_cast<ImageView*>(view)->Renderer();
    if (!image) throw std::logic_error("ImageView on " + view->Owner()->Path() + " has no image to fade");
    return AsyncTask::Create(FadeRoutine(engine::Handle<engine::UiImage>(image), _alpha, _duration));
  }
  // A null view ends up here too, as it matches neither class.
  throw std::invalid_argument("Only SpriteView and ImageView is supported");
}

// More lenient than CreateTask: a null view, another class or a missing renderer is passed over
// without an exception.
void FadeAction::ExecuteInstantly(View* view) const {
  if (IsExactly(view, typeid(SpriteView))) {
    SetInstantly(static_cast<SpriteView*>(view)->Renderer(), _alpha);
  } else if (IsExactly(view, typeid(ImageView))) {
    SetInstantly(static_cast<ImageView*>(view)->Renderer(), _alpha);
  }
}

// ---- PositionAction ----

void PositionAction::Describe(engine::TypeBuilder<PositionAction>& type) {
  type.Field("_ease", &PositionAction::_ease)
      .Field("_position", &PositionAction::_position)
      .Field("_duration", &PositionAction::_duration)
      .Field("_type", &PositionAction::_type);
}

// Only a null view is refused here. A view whose Actor can't be had still gets a task, which ends
// without moving anything.
TaskPtr PositionAction::CreateTask(View* view) const {
  if (!view) throw std::invalid_argument("A position action needs a view");
  return AsyncTask::Create(MoveRoutine(view, _position, _duration, _ease, _type));
}

void PositionAction::ExecuteInstantly(View* view) const {
  Actor* actor = view ? view->Actor() : nullptr;
  if (!actor) return;
  engine::SceneObject* object = actor->Transform();
  // Makes the same choice as StartMove, so the instant and the animated transition end at the same
  // place.
  if (engine::RectTransform* rect = object->GetComponent<engine::RectTransform>()) {
    rect->SetAnchoredPosition(_position.xy());
  } else {
    object->SetLocalPosition(_position);
  }
  if (_type == Type::Hide) actor->Hide();
}

}  // namespace BriskoGames::NolvexProject

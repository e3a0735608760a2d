#include "level_framework/scene_camera_controller.h"

#include <cmath>
#include <stdexcept>

#include "core/context.h"
#include "engine/ease.h"
#include "engine/object.h"
#include "engine/time.h"
#include "engine/tween.h"

namespace BriskoGames::NolvexProject {
namespace {

// Zero counts as positive.
float Sign(float value) {
  return value >= 0 ? 1.0f : -1.0f;
}

}  // namespace

void SceneCameraController::Awake() {
  _transform = Owner();
  _camera = GetComponent<engine::Camera>();
  _raycaster = GetComponent<engine::PhysicsRaycaster2D>();
  engine::Camera* camera = _camera.Get();
  if (!camera) throw std::runtime_error("SceneCameraController on " + Owner()->Name() + " has no camera");

  // The camera draws through this controller's material, whatever the effect was given.
  if (auto* effect = GetComponent<engine::CameraEffect>(); effect && _effectMaterial) {
    effect->SetMaterial(_effectMaterial);
  }

  // Narrower than 9:16: widen the view so that 7.2 units always fit across; the overlay cameras
  // follow so that hints and popups keep their place on the room.
  const float aspect = camera->Aspect();
  if (aspect < kReferenceAspect) {
    const float size = kReferenceAspect / aspect * kReferenceSize;
    camera->SetOrthographicSize(size);
    if (engine::Camera* hints = _hintsCamera.Get()) hints->SetOrthographicSize(size);
    if (engine::Camera* popup = _popupCamera.Get()) popup->SetOrthographicSize(size);
  }
  _width = camera->OrthographicSize() * aspect;
  _sceneBorder = engine::Clamp(kSceneHalfWidth - _width, 0, kMaxBorder);
}

void SceneCameraController::Start() {
  _interfaceController = Context::Resolve<IInterfaceController>();
}

void SceneCameraController::LateUpdate() {
  const float dt = engine::Time::DeltaTime();
  if (_dirty) {
    _timer += 2 * dt;  // half a second per fade
    _amount = engine::Lerp(_startAmount, _targetAmount, engine::Clamp(_timer, 0, 1));
    if (_timer >= 1) _dirty = false;
  }
  if (_velocity > 0) {
    engine::SceneObject* self = _transform.Get();
    // A distance per frame along the camera's own x, not scaled by the frame time.
    const engine::Vec2 step = self->Right() * (_velocity * _velocitySign);
    engine::Vec3 position = self->Position() + engine::Vec3(step);
    position.x = engine::Clamp(position.x, -_sceneBorder, _sceneBorder);
    self->SetPosition(position);
    CopyPositionToHintsCamera();
    _velocity = engine::Clamp(_velocity - dt, 0, 1);
  }
  ApplyAmount();
}

void SceneCameraController::ApplyAmount() {
  if (_effectMaterial) _effectMaterial->SetFloat(engine::CameraEffect::kAmountProperty, _amount);
}

void SceneCameraController::CopyPositionToHintsCamera() {
  if (engine::SceneObject* hints = _hintsCameraTransform.Get()) hints->SetPosition(_transform->Position());
}

void SceneCameraController::Reset() {
  _transform->SetPosition(kResetPosition);
  _amount = 0;
  ApplyAmount();
  UnlockInput();
}

void SceneCameraController::StartFade(float target) {
  _startAmount = _amount;
  _timer = 0;
  _targetAmount = target;
  _dirty = true;
}

void SceneCameraController::FadeOut() {
  StartFade(kDimmedAmount);
}

void SceneCameraController::FadeIn() {
  StartFade(0);
}

void SceneCameraController::LockInput() {
  _inputLocked = true;
  if (engine::PhysicsRaycaster2D* raycaster = _raycaster.Get()) raycaster->SetEnabled(false);
}

void SceneCameraController::UnlockInput() {
  _inputLocked = false;
  if (engine::PhysicsRaycaster2D* raycaster = _raycaster.Get()) raycaster->SetEnabled(true);
}

void SceneCameraController::CenterCameraPosition() {
  engine::Tweens::LocalMoveX(_transform.Get(), 0, kSlideDuration);
}

void SceneCameraController::AnimateCameraMoving(Action onComplete) {
  if (_sceneBorder <= kLookAroundMinBorder) {
    if (onComplete) onComplete();
    return;
  }
  LockInput();
  engine::SceneObject* self = _transform.Get();
  engine::Handle<SceneCameraController> controller(this);
  engine::Sequence look = engine::Tweens::NewSequence();
  look.AppendInterval(kLookAroundDelay)
      .Append(engine::Tweens::MoveX(self, -_sceneBorder, 0.3f).SetEase(engine::Ease::Linear))
      .Append(engine::Tweens::MoveX(self, _sceneBorder, 0.6f).SetEase(engine::Ease::Linear))
      .Append(engine::Tweens::MoveX(self, 0, 0.3f).SetEase(engine::Ease::Linear));
  look.OnComplete([controller, onComplete = std::move(onComplete)] {
    if (SceneCameraController* c = controller.Get()) {
      // Exactly on the centre: the timeline's float sums can stop its last step a hair short.
      engine::Vec3 position = c->_transform->Position();
      position.x = 0;
      c->_transform->SetPosition(position);
      c->UnlockInput();
    }
    if (onComplete) onComplete();
  });
}

void SceneCameraController::MoveToShow(engine::Vec2 position, Action onComplete) {
  engine::SceneObject* self = _transform.Get();
  if (std::fabs(position.x - self->Position().x) <= _width) {
    if (onComplete) onComplete();
    return;
  }
  LockInput();
  engine::Handle<SceneCameraController> controller(this);
  engine::Tweens::MoveX(self, _sceneBorder * Sign(position.x), kSlideDuration)
      .OnComplete([controller, onComplete = std::move(onComplete)] {
        if (SceneCameraController* c = controller.Get()) {
          c->CopyPositionToHintsCamera();
          c->UnlockInput();
        }
        if (onComplete) onComplete();
      });
}

float SceneCameraController::OrthoSize() const {
  engine::Camera* camera = _camera.Get();
  return camera ? camera->OrthographicSize() : 0.0f;
}

void SceneCameraController::OnDrag(const engine::PointerEventData& data) {
  if (_inputLocked) return;
  const float dx = data.delta.x;
  // The camera moves against the finger, so the room follows it.
  const float direction = -Sign(dx);
  _tmpVelocitySign = direction;
  float base = 0;
  if (std::fabs(Sign(direction) + Sign(_velocitySign)) < 1e-5f) {
    base = _velocity;  // a reversal carries the speed into the new direction
  } else {
    _velocity = 0;
  }
  _velocitySign = direction;
  _velocity = engine::Clamp(base + std::fabs(dx) / kDragPixelsPerUnit, 0, 1);
}

void SceneCameraController::OnPointerClick(const engine::PointerEventData& /*data*/) {
  // Also while input is locked: a speech bubble closes on a tap anywhere.
  if (_interfaceController) _interfaceController->HidePopup(InterfaceTriggerType::Tap);
}

}  // namespace BriskoGames::NolvexProject

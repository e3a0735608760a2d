/*
 * Switches sets of views and particle objects on or off, and cycles through a list of such sets.
 * Group calls and toggle steps both end in ShowView and HideView, which choose between the instant
 * transition and a task executed in the Level context. Tasks are started one after another without
 * waiting, so the views of a group animate together.
 */
#include "level_framework/view_group.h"

#include <stdexcept>

#include "engine/object.h"

namespace BriskoGames::NolvexProject {
namespace {

void ShowView(View& view, bool instantly) {
  // Needed for the instant path, since ShowInstantly leaves an inactive object inactive.
  view.Owner()->SetActive(true);
  if (instantly) {
    view.ShowInstantly();
  } else {
    view.Show()->Execute(TaskContext::Level);
  }
}

void HideView(View& view, bool instantly) {
  if (instantly) {
    view.HideInstantly();
  } else {
    view.Hide()->Execute(TaskContext::Level);
  }
}

void Toggle(ViewGroup& group, bool visible, bool instantly) {
  // A destroyed entry is skipped: a room may have removed one of the group's objects.
  for (const auto& handle : group.listView) {
    View* view = handle.Get();
    if (!view) continue;
    if (visible) {
      ShowView(*view, instantly);
    } else {
      HideView(*view, instantly);
    }
  }
  for (const auto& handle : group.listParticles) {
    if (engine::ParticleSystem* particles = handle.Get()) particles->Owner()->SetActive(visible);
  }
}

}  // namespace

void ViewGroup::Describe(engine::TypeBuilder<ViewGroup>& type) {
  type.Field("listParticles", &ViewGroup::listParticles)
      .Field("listView", &ViewGroup::listView)
      .Method("ToggleGroup", &ViewGroup::ToggleGroup)
      .Method("ToggleGroupInstantly", &ViewGroup::ToggleGroupInstantly);
}

void ViewGroup::ToggleGroup(bool visible) {
  Toggle(*this, visible, false);
}

void ViewGroup::ToggleGroupInstantly(bool visible) {
  Toggle(*this, visible, true);
}

void ViewToggle::Describe(engine::TypeBuilder<ViewToggle>& type) {
  type.Field("listElements", &ViewToggle::listElements).Method("Next", &ViewToggle::Next);
}

// A live view takes precedence; the group is tried only when there is none.
void ViewToggle::Turn(const Element& element, bool on) {
  if (View* view = element.view.Get()) {
    if (on) {
      ShowView(*view, element.toggleInstantly);
    } else {
      HideView(*view, element.toggleInstantly);
    }
  } else if (ViewGroup* group = element.viewGroup.Get()) {
    Toggle(*group, on, element.toggleInstantly);
  }
}

void ViewToggle::Next() {
  if (listElements.empty()) throw std::out_of_range("ViewToggle on " + Owner()->Path() + " has no elements");
  // The checked access throws std::out_of_range before anything has changed if curIndex lies
  // outside the list; a negative index becomes a huge one and throws too.
  Turn(listElements.at(static_cast<std::size_t>(curIndex)), false);
  // With three elements index 2 wraps to 0. A single element is turned off and then on again.
  curIndex = (curIndex + 1) % static_cast<int>(listElements.size());
  const Element& element = listElements[static_cast<std::size_t>(curIndex)];
  Turn(element, true);
  element.customEvent.Invoke();
}

}  // namespace BriskoGames::NolvexProject

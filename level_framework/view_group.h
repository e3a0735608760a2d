#pragma once
// Several views and particle objects shown or hidden together, and a toggle that steps through a
// list of views or groups; both for scene data and room scripts to drive.
#include <vector>

#include "engine/call_list.h"
#include "engine/component.h"
#include "engine/handle.h"
#include "engine/particles.h"
#include "engine/type_registry.h"
#include "level_framework/view.h"

namespace BriskoGames::NolvexProject {

class ViewGroup final : public engine::Component {
 public:
  static void Describe(engine::TypeBuilder<ViewGroup>& type);

  // Views in list order (shown: activated, then their show task run in the Level context;
  // hidden: their hide task), then the particle objects activated or deactivated.
  void ToggleGroup(bool visible);
  // The same with the instant transitions.
  void ToggleGroupInstantly(bool visible);

  std::vector<engine::Handle<engine::ParticleSystem>> listParticles;
  std::vector<engine::Handle<View>> listView;
};

class ViewToggle final : public engine::Component {
 public:
  // Scene data sets a view or a group (not both); with neither the element does nothing.
  struct Element {
    engine::Handle<View> view;
    engine::Handle<ViewGroup> viewGroup;
    engine::CallList customEvent;
    bool toggleInstantly = false;
  };

  static void Describe(engine::TypeBuilder<ViewToggle>& type);

  // Turns the current element off, steps to the next (wrapping to the first) and turns it on,
  // then fires its event list. Throws std::out_of_range on an empty list.
  void Next();

  std::vector<Element> listElements;
  int curIndex = 0;  // the element shown now; not scene data

 private:
  static void Turn(const Element& element, bool on);
};

}  // namespace BriskoGames::NolvexProject

#pragma once
// A board for trying the touch handlers and props by hand (assets/scenes/demo.json): it wires each
// handler of its children to something the eye can follow and writes the last event on a label.
#include <string>

#include "engine/component.h"
#include "engine/handle.h"
#include "engine/renderers.h"
#include "engine/type_registry.h"

namespace BriskoGames::NolvexProject {

class DemoBoard final : public engine::Component {
 public:
  static void Describe(engine::TypeBuilder<DemoBoard>& type);
  void Start() override;

 private:
  void Say(const std::string& text);

  engine::Handle<engine::TextRenderer> _status;
  bool _opened = false;
  bool _leverTouched = false;
};

void RegisterDemoTypes();

}  // namespace BriskoGames::NolvexProject

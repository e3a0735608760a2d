#pragma once
// The interface root's own component; it holds nothing and does nothing.
#include "engine/component.h"

namespace BriskoGames::NolvexProject {

class UIController final : public engine::Component {};

}  // namespace BriskoGames::NolvexProject

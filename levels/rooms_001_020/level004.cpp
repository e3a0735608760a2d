#include "levels/rooms_001_020/level004.h"

namespace BriskoGames::NolvexProject {

void RegisterLevel004Types() {}

}  // namespace BriskoGames::NolvexProject

#include "levels/rooms_001_020/level003.h"

namespace BriskoGames::NolvexProject {

void RegisterLevel003Types() {}

}  // namespace BriskoGames::NolvexProject

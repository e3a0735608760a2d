#include "levels/rooms_001_020/level002.h"

namespace BriskoGames::NolvexProject {

void RegisterLevel002Types() {}

}  // namespace BriskoGames::NolvexProject

#include "levels/rooms_001_020/level001.h"

namespace BriskoGames::NolvexProject {

void RegisterLevel001Types() {}

}  // namespace BriskoGames::NolvexProject

#include "levels/rooms_021_040/register_rooms.h"

#include "levels/rooms_021_040/level024.h"

namespace BriskoGames::NolvexProject {

void RegisterRooms021To040Types() {
  RegisterLevel024Types();
}

}  // namespace BriskoGames::NolvexProject

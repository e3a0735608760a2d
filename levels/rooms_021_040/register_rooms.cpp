#include "levels/rooms_021_040/register_rooms.h"

#include "levels/rooms_021_040/level025.h"

namespace BriskoGames::NolvexProject {

void RegisterRooms021To040Types() {
  RegisterLevel025Types();
}

}  // namespace BriskoGames::NolvexProject

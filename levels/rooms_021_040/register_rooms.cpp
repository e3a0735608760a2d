#include "levels/rooms_021_040/register_rooms.h"

#include "levels/rooms_021_040/level027.h"

namespace BriskoGames::NolvexProject {

void RegisterRooms021To040Types() {
  RegisterLevel027Types();
}

}  // namespace BriskoGames::NolvexProject

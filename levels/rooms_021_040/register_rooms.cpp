#include "levels/rooms_021_040/register_rooms.h"

namespace BriskoGames::NolvexProject {

void RegisterRooms021To040Types() {}

}  // namespace BriskoGames::NolvexProject

#include "levels/rooms_041_060/register_rooms.h"

namespace BriskoGames::NolvexProject {

void RegisterRooms041To060Types() {}

}  // namespace BriskoGames::NolvexProject

#include "levels/rooms_021_040/register_rooms.h"

#include "levels/rooms_021_040/level023.h"

namespace BriskoGames::NolvexProject {

void RegisterRooms021To040Types() {
  RegisterLevel023Types();
}

}  // namespace BriskoGames::NolvexProject

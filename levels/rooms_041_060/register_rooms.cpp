/*
 * Calls each included room's own registration in turn; another room here needs its include and its
 * call.
 */
#include "levels/rooms_041_060/register_rooms.h"

#include "levels/rooms_041_060/level041.h"
#include "levels/rooms_041_060/level042.h"
#include "levels/rooms_041_060/level043.h"

namespace BriskoGames::NolvexProject {

void RegisterRooms041To060Types() {
  RegisterLevel041Types();
  RegisterLevel042Types();
  RegisterLevel043Types();
}

}  // namespace BriskoGames::NolvexProject

#include "levels/rooms_001_020/register_rooms.h"

#include "levels/rooms_001_020/level001.h"
#include "levels/rooms_001_020/level002.h"
#include "levels/rooms_001_020/level003.h"
#include "levels/rooms_001_020/level004.h"
#include "levels/rooms_001_020/level005.h"

namespace BriskoGames::NolvexProject {

void RegisterRooms001To020Types() {
  RegisterLevel001Types();
  RegisterLevel002Types();
  RegisterLevel003Types();
  RegisterLevel004Types();
  RegisterLevel005Types();
}

}  // namespace BriskoGames::NolvexProject

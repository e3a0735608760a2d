#include "levels/rooms_001_020/register_rooms.h"

#include "levels/rooms_001_020/level001.h"
#include "levels/rooms_001_020/level002.h"
#include "levels/rooms_001_020/level003.h"
#include "levels/rooms_001_020/level004.h"
#include "levels/rooms_001_020/level010.h"
#include "levels/rooms_001_020/level011.h"

namespace BriskoGames::NolvexProject {

void RegisterRooms001To020Types() {
  RegisterLevel001Types();
  RegisterLevel002Types();
  RegisterLevel003Types();
  RegisterLevel004Types();
  RegisterLevel010Types();
  RegisterLevel011Types();
}

}  // namespace BriskoGames::NolvexProject

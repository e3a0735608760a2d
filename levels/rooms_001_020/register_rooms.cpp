/*
 * Registers the scene types of twenty rooms behind one function, so that a caller needs a single
 * include and a single call instead of one of each per room. It keeps no state of its own and
 * passes nothing from one room to the next.
 */
#include "levels/rooms_001_020/register_rooms.h"

#include "levels/rooms_001_020/level001.h"
#include "levels/rooms_001_020/level002.h"
#include "levels/rooms_001_020/level003.h"
#include "levels/rooms_001_020/level004.h"
#include "levels/rooms_001_020/level005.h"
#include "levels/rooms_001_020/level006.h"
#include "levels/rooms_001_020/level007.h"
#include "levels/rooms_001_020/level008.h"
#include "levels/rooms_001_020/level009.h"
#include "levels/rooms_001_020/level010.h"
#include "levels/rooms_001_020/level011.h"
#include "levels/rooms_001_020/level012.h"
#include "levels/rooms_001_020/level013.h"
#include "levels/rooms_001_020/level014.h"
#include "levels/rooms_001_020/level015.h"
#include "levels/rooms_001_020/level016.h"
#include "levels/rooms_001_020/level017.h"
#include "levels/rooms_001_020/level018.h"
#include "levels/rooms_001_020/level019.h"
#include "levels/rooms_001_020/level020.h"

namespace BriskoGames::NolvexProject {

// A room needs both its include above and its call here: with the include alone the code still
// builds, but this function leaves that room's types unregistered.
void RegisterRooms001To020Types() {
  RegisterLevel001Types();
  RegisterLevel002Types();
  RegisterLevel003Types();
  RegisterLevel004Types();
  RegisterLevel005Types();
  RegisterLevel006Types();
  RegisterLevel007Types();
  RegisterLevel008Types();
  RegisterLevel009Types();
  RegisterLevel010Types();
  RegisterLevel011Types();
  RegisterLevel012Types();
  RegisterLevel013Types();
  RegisterLevel014Types();
  RegisterLevel015Types();
  RegisterLevel016Types();
  RegisterLevel017Types();
  RegisterLevel018Types();
  RegisterLevel019Types();
  RegisterLevel020Types();
}

}  // namespace BriskoGames::NolvexProject

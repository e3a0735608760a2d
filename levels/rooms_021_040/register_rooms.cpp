/*
 * Gathers the registration calls of rooms 21 to 40 behind one function, so that a caller needs no
 * knowledge of the single room headers.
 */
#include "levels/rooms_021_040/register_rooms.h"

#include "levels/rooms_021_040/level021.h"
#include "levels/rooms_021_040/level022.h"
#include "levels/rooms_021_040/level023.h"
#include "levels/rooms_021_040/level024.h"
#include "levels/rooms_021_040/level025.h"
#include "levels/rooms_021_040/level026.h"
#include "levels/rooms_021_040/level027.h"
#include "levels/rooms_021_040/level028.h"
#include "levels/rooms_021_040/level029.h"
#include "levels/rooms_021_040/level030.h"
#include "levels/rooms_021_040/level031.h"
#include "levels/rooms_021_040/level032.h"
#include "levels/rooms_021_040/level033.h"
#include "levels/rooms_021_040/level034.h"
#include "levels/rooms_021_040/level035.h"
#include "levels/rooms_021_040/level036.h"
#include "levels/rooms_021_040/level037.h"
#include "levels/rooms_021_040/level038.h"
#include "levels/rooms_021_040/level039.h"
#include "levels/rooms_021_040/level040.h"

namespace BriskoGames::NolvexProject {

// The list is kept by hand: a room needs both its include above and its call here. Leaving out the
// call still compiles, but this function then no longer registers that room's types. That a
// repeated call is harmless rests on the same being true of each function called here.
void RegisterRooms021To040Types() {
  RegisterLevel021Types();
  RegisterLevel022Types();
  RegisterLevel023Types();
  RegisterLevel024Types();
  RegisterLevel025Types();
  RegisterLevel026Types();
  RegisterLevel027Types();
  RegisterLevel028Types();
  RegisterLevel029Types();
  RegisterLevel030Types();
  RegisterLevel031Types();
  RegisterLevel032Types();
  RegisterLevel033Types();
  RegisterLevel034Types();
  RegisterLevel035Types();
  RegisterLevel036Types();
  RegisterLevel037Types();
  RegisterLevel038Types();
  RegisterLevel039Types();
  RegisterLevel040Types();
}

}  // namespace BriskoGames::NolvexProject

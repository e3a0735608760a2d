#pragma once
// Room 3 (stand-in until the room is built).

namespace BriskoGames::NolvexProject {

// Makes room 3's controller and companions known to scene data.
void RegisterLevel003Types();

}  // namespace BriskoGames::NolvexProject

#pragma once
// Room 4 (stand-in until the room is built).

namespace BriskoGames::NolvexProject {

// Makes room 4's controller and companions known to scene data.
void RegisterLevel004Types();

}  // namespace BriskoGames::NolvexProject

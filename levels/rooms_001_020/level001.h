#pragma once
// Room 1 (stand-in until the room is built).

namespace BriskoGames::NolvexProject {

// Makes room 1's controller and companions known to scene data.
void RegisterLevel001Types();

}  // namespace BriskoGames::NolvexProject

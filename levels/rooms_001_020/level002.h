#pragma once
// Room 2 (stand-in until the room is built).

namespace BriskoGames::NolvexProject {

// Makes room 2's controller and companions known to scene data.
void RegisterLevel002Types();

}  // namespace BriskoGames::NolvexProject

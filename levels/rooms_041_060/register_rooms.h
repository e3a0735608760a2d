#pragma once

namespace BriskoGames::NolvexProject {

// Makes every room script of rooms 41 to 60 known to scene data. Calling again is harmless.
void RegisterRooms041To060Types();

}  // namespace BriskoGames::NolvexProject

#pragma once

namespace BriskoGames::NolvexProject {

// Makes every room script of rooms 1 to 20 known to scene data. Calling again is harmless.
void RegisterRooms001To020Types();

}  // namespace BriskoGames::NolvexProject

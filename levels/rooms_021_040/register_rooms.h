#pragma once

namespace BriskoGames::NolvexProject {

// Makes every room script of rooms 21 to 40 known to scene data. Calling again is harmless.
void RegisterRooms021To040Types();

}  // namespace BriskoGames::NolvexProject

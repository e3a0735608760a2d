/*
 * Fills the bonus record with the current date and lists its three integers for storage.
 */
#include "core/daily_bonus.h"

#include "engine/wall_clock.h"

namespace BriskoGames::NolvexProject {

void DailyBonusData::SetupDefaults(const DataArgs&) {
  // One clock reading serves all three fields, so they cannot mix two days around midnight.
  const engine::DateTime today = engine::WallClock::Now();
  lastBonusYear = today.Year();
  lastBonusMounth = today.Month();
  lastBonusDay = today.Day();
}

void DailyBonusData::Fields(FieldVisitor& field) {
  field("lastBonusYear", lastBonusYear);
  field("lastBonusMounth", lastBonusMounth);
  field("lastBonusDay", lastBonusDay);
}

}  // namespace BriskoGames::NolvexProject

#pragma once
// The stored date of the last daily bonus: "LastBonusDate" = {"lastBonusYear":2024,
// "lastBonusMounth":6,"lastBonusDay":15}. The member names are the stored format, spelling
// included.
#include <cstdint>

#include "core/data.h"

namespace BriskoGames::NolvexProject {

class DailyBonusData final : public IData {
 public:
  int32_t lastBonusYear = 0;
  int32_t lastBonusMounth = 0;
  int32_t lastBonusDay = 0;

  // Today: a first start gives no bonus.
  void SetupDefaults(const DataArgs& args) override;
  void Fields(FieldVisitor& field) override;
};

}  // namespace BriskoGames::NolvexProject

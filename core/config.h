#pragma once
// Tunable integers on "/RemoteSettings". Not scene data: the defaults hold unless something sets
// them at run time, so callers resolve Config at the moment of use instead of caching values.
#include "engine/component.h"

namespace BriskoGames::NolvexProject {

class Config final : public engine::Component {
 public:
  int FewCrystalsReward() const;
  void SetFewCrystalsReward(int value);
  int RateFirstLevel() const;
  void SetRateFirstLevel(int value);
  int RateFrequency() const;
  void SetRateFrequency(int value);

 private:
  int _fewCrystalsReward = 3;
  int _rateFirstLevel = 15;
  int _rateFrequency = 15;
};

}  // namespace BriskoGames::NolvexProject

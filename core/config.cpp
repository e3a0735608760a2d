/*
 * Gives access to three integers: a setter stores the number exactly as given, without a range
 * check, and the matching getter returns it from then on.
 */
#include "core/config.h"

namespace BriskoGames::NolvexProject {

int Config::FewCrystalsReward() const {
  return _fewCrystalsReward;
}
void Config::SetFewCrystalsReward(int value) {
  _fewCrystalsReward = value;
}
int Config::RateFirstLevel() const {
  return _rateFirstLevel;
}
void Config::SetRateFirstLevel(int value) {
  _rateFirstLevel = value;
}
int Config::RateFrequency() const {
  return _rateFrequency;
}
void Config::SetRateFrequency(int value) {
  _rateFrequency = value;
}

}  // namespace BriskoGames::NolvexProject

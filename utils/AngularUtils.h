#pragma once

// Angles as whole degrees, whole minutes and decimal seconds, as the survey header texts print them.
namespace Utils {

inline constexpr double DegreesPerRadian = 57.29577951308232;

// Axis 0 (latitude): 'S' below zero, else 'N'. Axis 1 (longitude): 'W' below zero, else 'E'. Otherwise ' '.
// Negative zero is not below zero.
char HemisphereLetter(double value, int axis);

// Degrees, minutes and seconds of |degrees|; `sign` (when given) receives -1 or +1. Seconds that round to a
// full minute are carried, so `minutes` may come back as 60: NormaliseDms carries that into the degrees.
void DegreesToDms(double degrees, int& wholeDegrees, int& minutes, double& seconds, int* sign = nullptr);

// Degrees, minutes and seconds of |radians| and the hemisphere letter of the axis. The seconds are neither
// rounded nor carried: pass them through NormaliseDms with the number of decimals that will be printed.
void RadiansToDms(double radians, int axis, int& wholeDegrees, int& minutes, double& seconds, char& letter);

// Rounds the seconds to `decimals` places and carries 60 seconds and 60 minutes, so no text ever shows 60.
void NormaliseDms(int& degrees, int& minutes, double& seconds, int decimals);

} // namespace Utils

// Moist air as the check and the diagram compute it: one Magnus formula for the saturation
// vapour pressure over water (Bolton 1980) and its inverse. The standard pressures are
// StandardLevels (station/record.h).
#pragma once

#include <cmath>
#include <concepts>

namespace varsel {

inline constexpr double kMagnusE0 = 6.112;  // hPa at 0 °C
inline constexpr double kMagnusA = 17.67;
inline constexpr double kMagnusB = 243.5;  // °C

// Saturation vapour pressure (hPa) over water at `tC` °C. In single precision where the caller
// computes in it (the check's virtual temperature on a one-second ascent).
template <std::floating_point T>
T SaturationVapourPressure(T tC) {
  return static_cast<T>(kMagnusE0) *
         std::exp(static_cast<T>(kMagnusA) * tC / (tC + static_cast<T>(kMagnusB)));
}

// The dew point (°C) of air with vapour pressure `eHpa` (> 0).
inline double DewPointOfVapourPressure(double eHpa) {
  const double l = std::log(eHpa / kMagnusE0);
  return kMagnusB * l / (kMagnusA - l);
}

}  // namespace varsel

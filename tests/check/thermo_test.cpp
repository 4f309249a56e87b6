// The one Magnus formula of the check and the diagram against the saturation vapour pressure
// over water of the WMO tables (Goff–Gratch), and the dew point as its inverse.
#include <gtest/gtest.h>

#include "check/thermo.h"

namespace varsel {
namespace {

TEST(Thermo, SaturationVapourPressureFollowsTheTables) {
  struct Row {
    double t, e;  // °C, hPa
  };
  // Goff–Gratch over water, supercooled below 0 °C.
  const Row rows[] = {{-40, 0.1897}, {-20, 1.2540}, {0, 6.1121}, {20, 23.388}, {35, 56.26}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.t);
    EXPECT_NEAR(SaturationVapourPressure(r.t), r.e, 0.003 * r.e);
    EXPECT_NEAR(SaturationVapourPressure(static_cast<float>(r.t)), r.e, 0.003 * r.e);
    EXPECT_NEAR(DewPointOfVapourPressure(SaturationVapourPressure(r.t)), r.t, 1e-9);
  }
}

}  // namespace
}  // namespace varsel

// The ascent's index-file name: launch time, observation time, layer time, label, refusal.
#include "app/ascent.h"
#include "harness_station.h"
#include "harness_support.h"
#include "station/settings.h"
#include "util/error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace varsel;
  fuzz::Input in(data, size);
  const uint8_t system = in.Byte() % 8;
  const uint8_t flags = in.Byte();
  Settings settings;
  settings.SLOYLoc = flags & 1;
  settings.SLOYYYGG = flags & 2;
  settings.UTCBias = static_cast<int>(flags >> 2) % 25 - 12;
  const std::string name = in.Rest();
  try {
    LaunchTimeResult t = TimeFromFileName(name);
    if (t.launchTime != 0) {
      DateTime obs = ObsTimeFrom(t.launchTime);
      (void)LayerTimeFrom(obs, settings);
      (void)AscentLabel(name, obs);
    }
  } catch (const VarselError&) {
  }
  (void)NoTimeMessage(name);
  (void)HasInfoExtension(name);
  auto rec = fuzz::Station(system);
  fuzz::Operator op({});
  try {
    (void)AcceptAscent(name, settings, *rec, op);
  } catch (const VarselError&) {
  }
  return 0;
}

// Start-up reading: the first piece is OSTREL.CNF, the second ASCVAR.CNF, written into the
// harness's scratch folder (ReadStartup reads a folder); the operator answers from the tail.
#include <memory>

#include "harness_support.h"
#include "station/config.h"
#include "station/record.h"
#include "station/settings.h"
#include "util/datetime.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace varsel;
  fuzz::Input in(data, size);
  fuzz::Operator op(in.Whole());
  auto pieces = in.Pieces(2);
  const std::string& home = fuzz::Scratch();
  fuzz::WriteFile(home + kOstrelCnf, pieces[0]);
  fuzz::WriteFile(home + kAscVarCnf, pieces[1]);
  Settings settings;
  auto rec = std::make_unique<SoundingRecord>();
  StartupResult r = ReadStartup(home, fuzz::Moment(2026, 12, 14, 12, 0), settings, *rec, op);
  if (r.outcome == StartupOutcome::Ok && settings.NNN > 999) __builtin_trap();
  return 0;
}

// Layer bulletin: the input is the ascent's ".LAYER"; the layer options come from its first
// byte.
#include "bulletins/compose.h"
#include "harness_station.h"
#include "harness_support.h"
#include "station/settings.h"
#include "util/error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace varsel;
  fuzz::Input in(data, size);
  const uint8_t flags = in.Byte();
  const std::string bytes = in.Rest();
  fuzz::WriteFile(fuzz::Scratch() + "14.12.2026-05.30.LAYER", bytes);
  Settings st;
  st.SLOYHEAD = "UXRS01 RUSP {dd}{hh}00<BBB>\r\n";
  st.SloySecHead = "\xD1\xCB\xCE\xC9 ";
  st.SLOYSep = "=\r\n";
  st.SlOYTail = "NNNN\r\n";
  st.SLOYmph = flags & 1;
  st.SLOYYYGG = flags & 2;
  st.SLOYYYGG1st = flags & 4;
  st.SLOYNoIndex = flags & 8;
  st.SLOYLoc = flags & 16;
  st.YYGGChar = (flags & 32) ? "/" : "0";
  auto rec = fuzz::Station(static_cast<uint8_t>((flags >> 6) % 4));
  rec->AscentPath = fuzz::Scratch() + "14.12.2026-05.30.info";
  rec->ObsTime = fuzz::Moment(2026, 12, 14, 6, 0);
  rec->LayerTime = rec->ObsTime;
  fuzz::Operator op(bytes);
  try {
    (void)ComposeLayerBulletin(st, *rec, (flags & 64) ? "RRB" : "");
  } catch (const VarselError&) {
  }
  return 0;
}

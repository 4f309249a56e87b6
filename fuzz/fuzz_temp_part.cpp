// TEMP part extraction: the input is the ascent's ".KN4"; each of the four parts is cut from
// it with the demo station's headings, with and without RaRa and BBB.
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
  const std::string ascent = fuzz::Scratch() + "14.12.2026-05.30.info";
  fuzz::WriteFile(fuzz::Scratch() + "14.12.2026-05.30.KN4", bytes);
  Settings st;
  st.AHead = "USRS01 RUSP {dd}{hh}00<BBB>\r\n";
  st.BHead = "UKRS01 RUSP {dd}{hh}00<BBB>\r\n";
  st.CHead = "ULRS01 RUSP {dd}{hh}00<BBB>\r\n";
  st.DHead = "UERS01 RUSP {dd}{hh}00<BBB>\r\n";
  st.ASecHead = "TTAA ";
  st.BSecHead = "TTBB ";
  st.CSecHead = "TTCC ";
  st.DSecHead = "TTDD ";
  st.TEMPSep = "=\r\n";
  st.TEMPTail = "NNNN\r\n";
  st.TEMPBBBHead = " ";
  st.InjectRaRa = flags & 1;
  st.SubjA = "TTAA 26063 {dd.mm.yyyy hh}:00<BBB>";
  auto rec = fuzz::Station(static_cast<uint8_t>((flags >> 1) % 8));
  rec->AscentPath = ascent;
  rec->ObsTime = fuzz::Moment(2026, 12, 14, 6, 0);
  fuzz::Operator op(bytes);
  for (int part = 1; part <= 4; ++part) {
    try {
      (void)ComposeTempPart(part, (flags & 2) ? 27 : -1, st, *rec, (flags & 4) ? "CCA" : "", op);
    } catch (const VarselError&) {
    }
  }
  return 0;
}

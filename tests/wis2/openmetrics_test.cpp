// The station's state as OpenMetrics text, read back by a strict parser of the format.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/moment.h"
#include "support/test_support.h"
#include "wis2/openmetrics.h"

namespace varsel {
namespace {

using test::At;
using test::Fixture;
using test::RunCommand;
using test::TempDir;
using test::WriteBytes;
using Json = nlohmann::json;

// The samples check_openmetrics.py read, or a failure with the parser's complaint.
std::vector<Json> Parse(const std::string& text, std::string& complaint) {
  TempDir dir;
  WriteBytes(dir / "metrics.txt", text);
  int status = -1;
  // The 2>&1 puts the script's error output into `out` as well, so a refusal or a Python traceback
  // reaches the caller as the complaint.
  std::string out =
      RunCommand("/usr/bin/python3 '" + Fixture("wis2/check_openmetrics.py") + "' '" + (dir / "metrics.txt") + "' 2>&1",
                 &status);
  std::vector<Json> samples;
  // `complaint` is written only on a failing exit status and is not cleared on success, so a
  // caller that tests it for emptiness must pass in an empty string.
  if (status != 0) {
    complaint = out;
    return samples;
  }
  size_t start = 0;
  // One JSON object is expected per newline-terminated line; text after the last newline would be
  // ignored.
  for (size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
    samples.push_back(Json::parse(out.substr(start, end - start)));
  }
  return samples;
}

// Labels must match as a whole, so the default empty object finds only a sample without labels.
// The pointer leads into `samples` and is null when nothing matches.
const Json* Find(const std::vector<Json>& samples, const std::string& name, const Json& labels = Json::object()) {
  for (const Json& s : samples) {
    if (s["name"] == name && s["labels"] == labels) return &s;
  }
  return nullptr;
}

TEST(Wis2OpenMetrics, ParsesAndSaysTheState) {
  MonitoringState st;
  st.status = 1;
  // Three kinds of product: an ASCII name, a Cyrillic one that must survive as UTF-8, and one with
  // no delivery time.
  st.products = {{"TTAA", At(2026, 12, 14, 6, 2, 11)}, {"СЛОЙ", At(2026, 12, 14, 6, 3, 0)}, {"BUFR-ABCD", std::nullopt}};
  st.pending = 2;
  st.failed = 1;
  st.lastScan = At(2026, 12, 14, 7, 0, 30);
  // The last member marks a receipt as overdue: both entries count as awaited, but only this one
  // as overdue, hence the 2 and 1 expected below.
  st.awaitingReceipt = {{"A_IUSN01RUMS140600_26063.bin", At(2026, 12, 14, 6, 2, 12), true},
                        {"odd \"name\"\\with\nbreaks", At(2026, 12, 14, 6, 50), false}};
  const std::string text = OpenMetricsText(st);
  std::string complaint;
  const std::vector<Json> samples = Parse(text, complaint);
  ASSERT_TRUE(complaint.empty()) << complaint << text;

  const double ttaa = 1797228131;  // 2026-12-14T06:02:11Z
  ASSERT_TRUE(Find(samples, "varsel_status"));
  EXPECT_EQ((*Find(samples, "varsel_status"))["value"], 1);
  ASSERT_TRUE(Find(samples, "varsel_last_delivery_timestamp_seconds", {{"product", "TTAA"}}));
  EXPECT_EQ((*Find(samples, "varsel_last_delivery_timestamp_seconds", {{"product", "TTAA"}}))["value"], ttaa);
  EXPECT_TRUE(Find(samples, "varsel_last_delivery_timestamp_seconds", {{"product", "СЛОЙ"}}));
  EXPECT_FALSE(Find(samples, "varsel_last_delivery_timestamp_seconds", {{"product", "BUFR-ABCD"}}))
      << "a product never delivered has no time";
  EXPECT_EQ((*Find(samples, "varsel_products_pending"))["value"], 2);
  EXPECT_EQ((*Find(samples, "varsel_products_failed"))["value"], 1);
  // 07:00:30 is 58 min 19 s after 06:02:11, that is 3499 s.
  EXPECT_EQ((*Find(samples, "varsel_watcher_last_scan_timestamp_seconds"))["value"], ttaa + 3499);
  EXPECT_EQ((*Find(samples, "varsel_wis2_awaiting_receipt"))["value"], 2);
  EXPECT_EQ((*Find(samples, "varsel_wis2_receipt_overdue"))["value"], 1);
  // The quote, backslash and line break have to be escaped in the text and restored by the parser,
  // or this lookup finds nothing.
  const Json* odd = Find(samples, "varsel_wis2_awaiting_receipt_published_timestamp_seconds",
                         {{"bulletin", "odd \"name\"\\with\nbreaks"}});
  ASSERT_TRUE(odd) << "the label comes back as it was";
  // 06:50:00 is 47 min 49 s after 06:02:11, that is 2869 s.
  EXPECT_EQ((*odd)["value"], ttaa + 2869);
  // The units the names end in are declared.
  EXPECT_NE(text.find("# UNIT varsel_last_delivery_timestamp_seconds seconds\n"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 6), "# EOF\n");
}

TEST(Wis2OpenMetrics, AnEmptyStationParsesToo) {
  std::string complaint;
  const std::vector<Json> samples = Parse(OpenMetricsText(MonitoringState{}), complaint);
  ASSERT_TRUE(complaint.empty()) << complaint;
  EXPECT_EQ((*Find(samples, "varsel_status"))["value"], 0);
  EXPECT_FALSE(Find(samples, "varsel_watcher_last_scan_timestamp_seconds"));
  // The checker does refuse text that breaks the format's rules.
  Parse("varsel_status 0\n", complaint);
  // The complaint was still empty at the assertion above, so any text in it now comes from the
  // second parse.
  EXPECT_FALSE(complaint.empty()) << "no # EOF";
}

}  // namespace
}  // namespace varsel

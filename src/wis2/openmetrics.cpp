// The OpenMetrics text of the station's state.
#include "wis2/openmetrics.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace varsel {
namespace {

constexpr double kUnixEpoch = 25569.0;  // 1970-01-01 as a day count from 1899-12-30

std::string Number(double v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  if (r.ec != std::errc()) return "NaN";
  return std::string(buf, r.ptr);
}

std::string Number(long long v) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// A label value: backslash, double quote and line feed escaped; other control characters
// cannot occur in the names we write but are dropped all the same.
std::string Label(const std::string& v) {
  std::string out;
  for (char c : v) {
    if (c == '\\') out += "\\\\";
    else if (c == '"') out += "\\\"";
    else if (c == '\n') out += "\\n";
    else if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) out += c;
  }
  return out;
}

void Family(std::string& out, const char* name, const char* type, const char* unit, const char* help) {
  out += std::string("# TYPE ") + name + " " + type + "\n";
  if (unit) out += std::string("# UNIT ") + name + " " + unit + "\n";
  out += std::string("# HELP ") + name + " " + help + "\n";
}

}  // namespace

double UnixSeconds(DateTime t) { return std::round((t - kUnixEpoch) * 86400.0 * 1000.0) / 1000.0; }

std::string OpenMetricsText(const MonitoringState& s) {
  std::string out;
  Family(out, "varsel_status", "gauge", nullptr, "Station status: 0 in order, 1 warning, 2 critical.");
  out += "varsel_status " + Number(static_cast<long long>(s.status)) + "\n";

  Family(out, "varsel_last_delivery_timestamp_seconds", "gauge", "seconds",
         "Time of the last delivery of each product.");
  for (const MonitoringState::Product& p : s.products) {
    if (p.lastDelivery) {
      out += "varsel_last_delivery_timestamp_seconds{product=\"" + Label(p.name) + "\"} " +
             Number(UnixSeconds(*p.lastDelivery)) + "\n";
    }
  }

  Family(out, "varsel_products_pending", "gauge", nullptr, "Products waiting for a retry.");
  out += "varsel_products_pending " + Number(static_cast<long long>(s.pending)) + "\n";
  Family(out, "varsel_products_failed", "gauge", nullptr, "Products that failed for good.");
  out += "varsel_products_failed " + Number(static_cast<long long>(s.failed)) + "\n";

  Family(out, "varsel_watcher_last_scan_timestamp_seconds", "gauge", "seconds",
         "Time of the watcher's last scan of the ascents.");
  if (s.lastScan) out += "varsel_watcher_last_scan_timestamp_seconds " + Number(UnixSeconds(*s.lastScan)) + "\n";

  long long overdue = 0;
  for (const MonitoringState::Waiting& w : s.awaitingReceipt) overdue += w.overdue ? 1 : 0;
  Family(out, "varsel_wis2_awaiting_receipt", "gauge", nullptr,
         "WIS2 publications the Global Cache has not confirmed yet.");
  out += "varsel_wis2_awaiting_receipt " + Number(static_cast<long long>(s.awaitingReceipt.size())) + "\n";
  Family(out, "varsel_wis2_receipt_overdue", "gauge", nullptr,
         "WIS2 publications not confirmed by the Global Cache within ReceiptMinutes.");
  out += "varsel_wis2_receipt_overdue " + Number(overdue) + "\n";
  Family(out, "varsel_wis2_awaiting_receipt_published_timestamp_seconds", "gauge", "seconds",
         "Publication time of each WIS2 publication waiting for its receipt.");
  for (const MonitoringState::Waiting& w : s.awaitingReceipt) {
    out += "varsel_wis2_awaiting_receipt_published_timestamp_seconds{bulletin=\"" + Label(w.bulletin) + "\"} " +
           Number(UnixSeconds(w.publishedAt)) + "\n";
  }
  out += "# EOF\n";
  return out;
}

}  // namespace varsel

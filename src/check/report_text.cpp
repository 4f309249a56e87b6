#include "check/report_text.h"

#include <charconv>
#include <cmath>
#include <optional>

namespace varsel {
namespace {

void PutString(std::string& out, const std::string& s) {
  out += '"';
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          static constexpr char kHex[] = "0123456789abcdef";
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

// The shortest form that reads back to the same value, always with a point or an exponent
// ("500.0", not "500"), so that every reader takes it as a number with a fraction.
void PutNumber(std::string& out, const std::optional<double>& v) {
  if (!v || !std::isfinite(*v)) {
    out += "null";
    return;
  }
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, *v);
  std::string s(buf, r.ptr);
  if (s.find_first_of(".eE") == std::string::npos) s += ".0";
  out += s;
}

}  // namespace

std::string CheckReportJson(const std::string& ascentPath, const CheckReport& report) {
  std::string out = "{\"ascent\": ";
  PutString(out, ascentPath);
  out += ", \"errors\": " + std::to_string(report.errors());
  out += ", \"warnings\": " + std::to_string(report.warnings());
  out += ", \"findings\": [";
  bool first = true;
  for (const Finding& f : report.findings) {
    if (!first) out += ", ";
    first = false;
    out += "{\"severity\": ";
    PutString(out, SeverityName(f.severity));
    out += ", \"check\": ";
    PutString(out, f.check);
    out += ", \"pressure\": ";
    PutNumber(out, f.pressure);
    out += ", \"height\": ";
    PutNumber(out, f.height);
    out += ", \"value\": ";
    PutNumber(out, f.value);
    out += ", \"expected\": ";
    PutNumber(out, f.expected);
    out += ", \"text\": ";
    PutString(out, f.text);
    out += '}';
  }
  out += "]}\n";
  return out;
}

std::string CheckReportText(const CheckReport& report) {
  std::string out = SummaryLine(report) + '\n';
  for (const Finding& f : report.findings) out += FindingLine(f) + '\n';
  return out;
}

}  // namespace varsel

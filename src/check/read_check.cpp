// The lines of the ascent's files that do not read: each level line the readers went past, and
// each line of the TEMP parts file with a group that is no TEMP group. Every one is an error:
// the product made from the ascent lacks that level, or the centre cannot decode the part.
#include <string>
#include <string_view>

#include "check/check_internal.h"
#include "util/cp1251.h"
#include "util/misc.h"

namespace varsel::check_detail {
namespace {

// Lines named one by one; the rest are counted in one finding more.
constexpr size_t kLinesNamed = 10;

bool TempGroup(std::string_view g) {
  if (g == "NIL") return true;
  if (g.size() != 5) return false;
  for (char c : g) {
    if (!IsDigit(c) && c != '/') return false;
  }
  return true;
}

bool PartName(std::string_view g) {
  return g == "TTAA" || g == "TTBB" || g == "TTCC" || g == "TTDD";
}

struct BadLine {
  int line = 0;
  std::string text;    // UTF-8
  std::string reason;  // UTF-8
};

// The lines of the parts (from a line that starts with a part's name to its "=") that hold a
// group of other than five figures or solidi.
std::vector<BadLine> UnreadablePartLines(std::string_view file) {
  std::vector<BadLine> bad;
  bool inPart = false;
  std::string part;
  int number = 0;
  size_t at = 0;
  while (at < file.size()) {
    size_t end = file.find('\n', at);
    if (end == std::string_view::npos) end = file.size();
    const std::string_view line = file.substr(at, end - at);
    at = end + 1;
    ++number;
    size_t i = 0;
    bool first = true;
    while (i < line.size()) {
      while (i < line.size() && static_cast<unsigned char>(line[i]) <= 32) ++i;
      size_t j = i;
      while (j < line.size() && static_cast<unsigned char>(line[j]) > 32) ++j;
      if (j == i) break;
      std::string_view g = line.substr(i, j - i);
      i = j;
      if (first && PartName(g)) {
        inPart = true;
        part = std::string(g);
        first = false;
        continue;
      }
      first = false;
      if (!inPart) break;
      const bool ends = g.find('=') != std::string_view::npos;
      if (ends) g = g.substr(0, g.find('='));
      if (!g.empty() && !TempGroup(g)) {
        bad.push_back({number, Cp1251ToUtf8(TrimRight(line)),
                       "группа «" + Cp1251ToUtf8(g) + "» части " + part + " не читается"});
        inPart = !ends;
        break;
      }
      if (ends) {
        inPart = false;
        break;
      }
    }
  }
  return bad;
}

}  // namespace

void CheckReadable(const Prepared& p, const Out& out) {
  const AscentToCheck& a = p.ascent;
  struct Named {
    std::string file;
    BadLine bad;
  };
  std::vector<Named> all;
  for (const UnreadLine& u : a.unreadLines) all.push_back({u.file, {u.line, u.text, u.reason}});
  if (a.tempParts) {
    const std::string name = a.tempPartsPath.empty() ? "KN4" : a.tempPartsPath;
    for (BadLine& b : UnreadablePartLines(*a.tempParts)) all.push_back({name, std::move(b)});
  }
  for (size_t i = 0; i < all.size() && i < kLinesNamed; ++i) {
    const Named& n = all[i];
    std::string text = "Файл " + FileNamePart(n.file, false) + ", строка " +
                       std::to_string(n.bad.line) + ": «" + Trim(n.bad.text) + "» не читается";
    if (!n.bad.reason.empty()) text += " (" + n.bad.reason + ")";
    out.Add(Severity::Error, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
            std::move(text));
  }
  if (all.size() > kLinesNamed) {
    out.Add(Severity::Error, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
            "И ещё строк, которые не читаются: " + std::to_string(all.size() - kLinesNamed));
  }
}

}  // namespace varsel::check_detail

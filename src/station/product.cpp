// The products' tags and names.
#include "station/product.h"

#include <utility>

#include "util/misc.h"

namespace varsel {

std::optional<Product> ProductOfTag(int tag) {
  if (tag < static_cast<int>(Product::TTAA) || tag > static_cast<int>(Product::BufrHiRes)) {
    return std::nullopt;
  }
  return static_cast<Product>(tag);
}

bool IsBufr(Product product) {
  return product == Product::BufrAB || product == Product::BufrABCD ||
         product == Product::BufrHiRes;
}

const char* ProductName(Product product) {
  switch (product) {
    case Product::TTAA: return "TTAA";
    case Product::TTBB: return "TTBB";
    case Product::TTCC: return "TTCC";
    case Product::TTDD: return "TTDD";
    case Product::Layer: return "СЛОЙ";
    case Product::BufrAB: return "BUFR-AB";
    case Product::BufrABCD: return "BUFR-ABCD";
    case Product::BufrHiRes: return "BUFR-ВР";
  }
  return "";
}

std::optional<Product> ProductFromName(std::string_view utf8) {
  for (Product p : kAllProducts) {
    if (utf8 == ProductName(p)) return p;
  }
  return std::nullopt;
}

std::optional<Product> ProductOfSetting(std::string_view name) {
  static const std::pair<const char*, Product> kCommands[] = {
      {"ttaa", Product::TTAA},          {"ttbb", Product::TTBB},      {"ttcc", Product::TTCC},
      {"ttdd", Product::TTDD},          {"layer", Product::Layer},    {"bufr-ab", Product::BufrAB},
      {"bufr-abcd", Product::BufrABCD}, {"bufr-hires", Product::BufrHiRes}};
  for (const auto& [command, product] : kCommands) {
    if (SameTextAscii(name, command)) return product;
  }
  return ProductFromName(name);
}

}  // namespace varsel

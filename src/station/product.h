// The products the desk sends, numbered as the send buttons' tags, and their names as the
// journal, the batch program and the operator know them.
#pragma once

#include <optional>
#include <string_view>

namespace varsel {

enum class Product { TTAA = 1, TTBB, TTCC, TTDD, Layer, BufrAB, BufrABCD, BufrHiRes };

inline constexpr Product kAllProducts[] = {Product::TTAA,     Product::TTBB,   Product::TTCC,
                                           Product::TTDD,     Product::Layer,  Product::BufrAB,
                                           Product::BufrABCD, Product::BufrHiRes};

// The product of a button's tag (1 to 8); nothing for any other number.
std::optional<Product> ProductOfTag(int tag);
bool IsBufr(Product product);

// "TTAA" ... "TTDD", "СЛОЙ", "BUFR-AB", "BUFR-ABCD", "BUFR-ВР" (UTF-8).
const char* ProductName(Product product);
// The product of a name as ProductName gives it; nothing for a name this version does not know.
std::optional<Product> ProductFromName(std::string_view utf8);
// A product as a product list of OSTREL.CNF names it ([AUTO] Products, [GTS] Products): its
// name as ProductName gives it, or its batch command's ("ttaa" … "layer", "bufr-ab",
// "bufr-abcd", "bufr-hires") in any case of the Latin letters; nothing for anything else.
std::optional<Product> ProductOfSetting(std::string_view name);

}  // namespace varsel

// Test helper: decodes BUFR messages and bulletin files with ecCodes' command-line tools, an
// independent decoder (test-only; the product never links a BUFR library).
//
// How it works: `bufr_dump -p` lists every key of the message (header and data, "MISSING"
// for missing values); then a generated `bufr_filter` script prints each numeric key at full
// precision, since `bufr_dump` itself shows only six significant digits. Both tools' standard
// error is kept, so a test can insist that ecCodes warned about nothing.
//
// Every call throws std::runtime_error when the tools are not installed (libeccodes-tools),
// so a test that needs them fails loudly instead of skipping.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace varsel::test {

// One level of the 3 03 054 replication, in ecCodes' units (s, flag value, Pa, gpm, degrees,
// K, degrees, m/s). std::nullopt is a missing value.
struct DecodedLevel {
  std::optional<double> timePeriod;                            // 0 04 086
  std::optional<double> significance;                          // 0 08 042
  std::optional<double> pressure;                              // 0 07 004
  std::optional<double> geopotentialHeight;                    // 0 10 009
  std::optional<double> latitudeDisplacement;                  // 0 05 015
  std::optional<double> longitudeDisplacement;                 // 0 06 015
  std::optional<double> airTemperature;                        // 0 12 101
  std::optional<double> dewpointTemperature;                   // 0 12 103
  std::optional<double> windDirection;                         // 0 11 001
  std::optional<double> windSpeed;                             // 0 11 002
};

struct DecodedBufr {
  // Every numeric key under its ecCodes name without the "#n#" rank prefix, one entry per
  // occurrence in order: values["cloudType"] holds CL, CM and CH; values["pressure"][i] is
  // the pressure of level i. Header keys (edition, bufrHeaderCentre, typicalYear ...) and
  // the lengths totalLength, section1Length, section3Length, section4Length, section5Length
  // are here as well. Array-valued header keys contribute one entry per element.
  std::map<std::string, std::vector<std::optional<double>>> values;
  // Keys whose value is text, e.g. a present ship identifier.
  std::map<std::string, std::vector<std::string>> texts;
  // Everything ecCodes wrote on standard error (warnings, errors); empty when it was silent.
  std::string diagnostics;

  // Value of the rank-th occurrence (0-based) of a key; std::nullopt when missing.
  // Throws std::out_of_range when the key or that occurrence does not exist.
  std::optional<double> Get(const std::string& key, size_t rank = 0) const;
  // Number of occurrences of a key (0 when absent).
  size_t Count(const std::string& key) const;
  // The levels of the 3 03 054 replication, built from the per-key arrays.
  std::vector<DecodedLevel> Levels() const;
};

// The pieces of a WMO bulletin file: SOH CR CR LF nnn CR CR LF heading CR CR LF message
// CR CR LF ETX.
struct BulletinParts {
  std::string seqNum;
  std::string heading;
  std::string message;
};

// Splits a bulletin; throws std::runtime_error naming what is wrong with the envelope.
BulletinParts SplitBulletin(const std::string& fileBytes);

// Decodes one message (its octets). Throws std::runtime_error when the tools are missing or
// fail (exit status other than 0); warnings with a successful exit land in `diagnostics`.
DecodedBufr DecodeBufrMessage(const std::string& message);

struct DecodedBulletin {
  BulletinParts parts;
  DecodedBufr bufr;
};

// Reads a bulletin file, strips its envelope and decodes the message.
DecodedBulletin DecodeBulletinFile(const std::string& path);

}  // namespace varsel::test

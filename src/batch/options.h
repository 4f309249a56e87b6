// varsel-batch's command line: the usage text, the options and the commands.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "batch/batch_dialogs.h"
#include "station/product.h"
#include "util/datetime.h"

namespace varsel {

inline constexpr std::string_view kPublishWis2 = "publish-wis2";
inline constexpr std::string_view kCheck = "check";
inline constexpr std::string_view kDiagram = "diagram";
inline constexpr std::string_view kWatch = "watch";
inline constexpr std::string_view kStatus = "status";
inline constexpr std::string_view kPublishPending = "publish-pending";
inline constexpr std::string_view kJournal = "journal";
inline constexpr std::string_view kMetadata = "metadata";
inline constexpr std::string_view kPublishMetadata = "publish-metadata";

// The usage text, in Russian and English.
extern const char* const kUsage;

struct Options {
  std::string home;
  std::string bbb;  // "" or "CCA".."RRZ"
  std::optional<int> radiosonde;
  BatchAnswers answers;
  bool sentGiven = false;       // --sent yes|no was given: the operator's word on an xdg-email mail
  std::optional<DateTime> since;  // journal --since
  std::string format;             // --format as given: text, csv or json
  bool csv = false;               // journal --format csv
  bool json = false;              // check --format json
  bool qcIgnore = false;          // --qc ignore: send despite the check's errors
  std::string svg;                // diagram --svg FILE
  bool once = false;              // watch --once: one scan, then exit
  std::string command;
  std::string ascent;    // empty for publish-wis2 without an ascent
  std::string bulletin;  // publish-wis2: the bulletin file
};

// Reads the arguments after the program name into `o`. Returns an error text for wrong usage,
// empty when fine; `help` is set by --help.
std::string ParseArgs(const std::vector<std::string>& args, Options& o, bool& help);

// The one line of a wrong call on stderr: what is wrong, and where the help is.
std::string UsageErrorLine(const std::string& why);

// What the command needs and does not find, as one line for stderr, before anything is read:
// the configuration folder given by --home or VARSEL_HOME, the ascent file, the bulletin file.
// Empty when all are there. (The user's own folder of the default is made at the first start
// and needs not exist yet.)
std::string MissingInput(const Options& o);

// The product of a command, and whether the command delivers it; nothing for an unknown one.
std::optional<std::pair<Product, bool>> ParseCommand(const std::string& command);

}  // namespace varsel

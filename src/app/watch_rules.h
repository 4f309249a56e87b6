// The watcher's rules as a function of values: which ascents of the Src folders it looks at,
// whether one has settled, what it does with each product of [AUTO] Products from the journal's
// rows, when it wakes up next, and what an ascent still being written waits for. Nothing here
// reads a file, a folder or the process table (the claim lookup is passed in); varsel-batch
// watch lists the folders, reads the times of the files and sends.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/unattended.h"
#include "journal/journal.h"
#include "station/product.h"
#include "util/datetime.h"

namespace varsel {

// An ascent found in a folder.
struct AscentSeen {
  std::string name;         // the index file's name
  DateTime launch = 0;      // from the name
  double quietSeconds = 0;  // since the newest change of its files
};

enum class AscentStage {
  Ignored,     // older than MaxAgeHours + RetryHours, or no moment in its name
  Settling,    // its files changed less than SettleSeconds ago
  Settled,     // complete: its products are decided
};

struct AscentView {
  AscentStage stage = AscentStage::Ignored;
  DateTime obsTime = 0;
  bool retriesOnly = false;  // past MaxAgeHours: only retries of what failed, nothing new
  DateTime settlesAt = 0;    // Settling: when it may have settled
};

AscentView ViewOfAscent(const AscentSeen& ascent, DateTime now, const AutoSettings& settings);

// What the watcher does with one product of a settled ascent.
struct ProductPlan {
  Product product = Product::TTAA;
  AutoDecision decision;
  bool send() const { return decision.step == AutoStep::Send; }
};

// The products of [AUTO] Products, in order, each decided from its delivery rows among `rows`
// (station `station`, UTF-8). A retries-only ascent leaves out the products never tried.
std::vector<ProductPlan> PlanAscent(const std::string& station, const AscentSeen& ascent,
                                    const AscentView& view, const std::vector<JournalEntry>& rows,
                                    DateTime now, const AutoSettings& settings, int staleSeconds,
                                    const ClaimLookup& claims);

// When the watcher looks again: at the latest after RescanSeconds, sooner for an ascent that
// settles or a retry that falls due.
DateTime NextWake(DateTime now, const AutoSettings& settings, const std::vector<AscentView>& ascents,
                  const std::vector<ProductPlan>& plans);

// What an ascent still being written waits for, for the watcher's one pass (watch --once):
// «14.12.2026-05.30.info ещё записывается: файлы менялись 12 с назад, выпуск будет отправлен,
// когда они не изменятся 60 с ([AUTO] SettleSeconds)».
std::string SettlingText(const AscentSeen& ascent, const AutoSettings& settings);

}  // namespace varsel

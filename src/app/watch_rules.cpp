// The watcher's rules.
#include "app/watch_rules.h"

#include <algorithm>
#include <cmath>

#include "app/ascent.h"
#include "app/journal_access.h"

namespace varsel {
namespace {

constexpr double kSecond = 1.0 / 86400.0;

std::string WholeSeconds(double seconds) {
  return std::to_string(static_cast<long long>(std::floor(std::max(0.0, seconds))));
}

}  // namespace

AscentView ViewOfAscent(const AscentSeen& a, DateTime now, const AutoSettings& s) {
  AscentView v;
  if (a.launch == 0) return v;
  // Past MaxAgeHours nothing new is sent, but a retry goes on within RetryHours.
  if (a.launch < now - (s.maxAgeHours + s.retryHours) / 24.0) return v;
  v.retriesOnly = a.launch < now - s.maxAgeHours / 24.0;
  v.obsTime = ObsTimeFrom(a.launch);
  if (a.quietSeconds < s.settleSeconds) {
    v.stage = AscentStage::Settling;
    v.settlesAt = now + (s.settleSeconds - a.quietSeconds + 0.5) * kSecond;
  } else {
    v.stage = AscentStage::Settled;
  }
  return v;
}

std::vector<ProductPlan> PlanAscent(const std::string& station, const AscentSeen& ascent,
                                    const AscentView& view, const std::vector<JournalEntry>& rows,
                                    DateTime now, const AutoSettings& settings, int staleSeconds,
                                    const ClaimLookup& claims) {
  std::vector<ProductPlan> plans;
  if (view.stage != AscentStage::Settled) return plans;
  for (Product p : settings.products) {
    const ProductKey key = KeyOfAscent(station, ascent.name, view.obsTime, p);
    std::vector<JournalEntry> attempts;
    for (const JournalEntry& e : rows) {
      if (!IsPublicationRow(e) && KeyOfRow(e) == key) attempts.push_back(e);
    }
    if (view.retriesOnly && attempts.empty()) continue;
    plans.push_back({p, DecideProduct(attempts, now, settings, staleSeconds, claims)});
  }
  return plans;
}

DateTime NextWake(DateTime now, const AutoSettings& settings, const std::vector<AscentView>& ascents,
                  const std::vector<ProductPlan>& plans) {
  DateTime next = now + settings.rescanSeconds * kSecond;
  for (const AscentView& a : ascents) {
    if (a.stage == AscentStage::Settling) next = std::min(next, a.settlesAt);
  }
  for (const ProductPlan& p : plans) {
    if (p.decision.step == AutoStep::Wait) next = std::min(next, p.decision.due);
  }
  return next;
}

std::string SettlingText(const AscentSeen& ascent, const AutoSettings& settings) {
  return ascent.name + " ещё записывается: файлы менялись " + WholeSeconds(ascent.quietSeconds) +
         " с назад, выпуск будет отправлен, когда они не изменятся " +
         std::to_string(settings.settleSeconds) + " с ([AUTO] SettleSeconds)";
}

}  // namespace varsel

// Runs a test under the Russian desktop locale (comma as decimal separator), the way a Qt
// window leaves the process on a station's workstation, and puts the old locale back after.
#pragma once

#include <gtest/gtest.h>

#include <clocale>
#include <locale>
#include <string>

namespace varsel::test {

inline constexpr const char* kRussianLocale = "ru_RU.UTF-8";

class ScopedGlobalLocale {
 public:
  explicit ScopedGlobalLocale(const char* name = kRussianLocale) {
    const char* old = std::setlocale(LC_ALL, nullptr);
    old_ = old ? old : "C";
    ok_ = std::setlocale(LC_ALL, name) != nullptr;
    if (ok_) {
      oldCxx_ = std::locale::global(std::locale(name));
    }
  }
  ~ScopedGlobalLocale() {
    std::setlocale(LC_ALL, old_.c_str());
    if (ok_) std::locale::global(oldCxx_);
  }
  ScopedGlobalLocale(const ScopedGlobalLocale&) = delete;
  ScopedGlobalLocale& operator=(const ScopedGlobalLocale&) = delete;
  bool ok() const { return ok_; }

 private:
  std::string old_;
  std::locale oldCxx_;
  bool ok_ = false;
};

}  // namespace varsel::test

// Switches the whole process to the Russian locale for the rest of the enclosing scope; skips
// the test with a clear message where the locale is not generated on this machine.
#define VARSEL_UNDER_RUSSIAN_LOCALE()                                                     \
  ::varsel::test::ScopedGlobalLocale varsel_russian_locale_;                              \
  if (!varsel_russian_locale_.ok())                                                       \
  GTEST_SKIP() << "locale " << ::varsel::test::kRussianLocale                             \
               << " is not generated here (scripts/deps.sh generates it)"

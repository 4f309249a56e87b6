// The tests take the locale of their environment, as the window does, so the runs under
// ru_RU.UTF-8 show that no number or time in a notification follows the process locale.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <locale>

namespace {

class ProcessLocale : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* wanted = std::getenv("LC_ALL");
    ASSERT_NE(std::setlocale(LC_ALL, ""), nullptr)
        << "locale " << (wanted ? wanted : "") << " is not installed (scripts/deps.sh generates it)";
    std::locale::global(std::locale(""));
    if (wanted && std::strncmp(wanted, "ru_RU", 5) == 0) {
      // The run is worth something only when numbers would come out with a comma.
      ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    }
  }
};

[[maybe_unused]] ::testing::Environment* const kLocale =
    ::testing::AddGlobalTestEnvironment(new ProcessLocale);

}  // namespace

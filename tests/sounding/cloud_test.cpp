// The cloud group test decides whether the BUFR message carries the cloud data.
#include "sounding/cloud.h"

#include <gtest/gtest.h>

namespace varsel {
namespace {

// Feeds CheckCloudGroup a table of groups, each with its expected verdict, and compares the two
// row by row. Among these rows a slash in the second character, CL, passes just when the first is
// 9 and the rest are slashes as well; a slash for h alone does no harm.
TEST(CheckCloudGroup, ValidAndInvalidGroups) {
  struct Row {
    const char* name;
    const char* group;
    bool valid;
  };
  const Row rows[] = {
      {"all observed", "38262", true},
      {"obscured sky, nothing else seen", "9////", true},
      {"h not observed is allowed", "38/62", true},
      {"no middle or high cloud seen", "506//", true},
      {"CL missing without Nh 9", "8////", false},
      {"CL missing with Nh 0", "0////", false},
      {"Nh missing", "/////", false},
      {"CL missing, Nh 9 but CM seen", "9//2/", false},
      {"CL missing, Nh 9 but CH seen", "9///2", false},
      {"CM missing, CH seen", "381/2", false},
      {"four characters", "3826", false},
      {"six characters", "382620", false},
      {"empty", "", false},
      {"letter", "38A62", false},
      {"blank", "38 62", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(CheckCloudGroup(row.group), row.valid);
  }
}

}  // namespace
}  // namespace varsel

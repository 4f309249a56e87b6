// The Simple MAPI message SendMail builds: null texts, recipient order and classes, "SMTP:"
// addresses, attachment names and the flags.
#include <gtest/gtest.h>

#include <optional>

#include "mail/mapi.h"

namespace varsel {
namespace {

// Checks the C structures that OwnedMapiMessage builds from C++ strings and lists, and the flag
// values of SendMailFlags. Table rows pair input lists with the expected entries, and each test
// reads the result through message(). Counts are asserted before the arrays are indexed, so a
// wrong count ends the test instead of reading past the end. Absent things are expected as null
// pointers, not as empty strings or arrays.
struct Recip {
  MapiULong recipClass;
  std::string name, address;
};

struct RecipRow {
  const char* name;
  std::vector<std::string> to;
  // nullopt is passed on as a null pointer and an empty vector as a pointer to an empty list; both
  // must add no recipients.
  std::optional<std::vector<std::string>> cc, bcc;
  std::vector<Recip> expected;
};

TEST(MapiMessage, RecipientsComeMainThenCopiesThenBlindCopies) {
  const std::vector<RecipRow> rows = {
      {"one empty main address", {""}, std::nullopt, std::nullopt, {{MAPI_TO, "", "SMTP:"}}},
      {"main a, copies b and c",
       {"a@x.ru"},
       std::vector<std::string>{"b@x.ru", "c@x.ru"},
       std::nullopt,
       {{MAPI_TO, "a@x.ru", "SMTP:a@x.ru"}, {MAPI_CC, "b@x.ru", "SMTP:b@x.ru"}, {MAPI_CC, "c@x.ru", "SMTP:c@x.ru"}}},
      {"blind copies last, each group in list order",
       {"a1@x", "a2@x"},
       std::vector<std::string>{"c@x"},
       std::vector<std::string>{"z@x", "y@x"},
       {{MAPI_TO, "a1@x", "SMTP:a1@x"},
        {MAPI_TO, "a2@x", "SMTP:a2@x"},
        {MAPI_CC, "c@x", "SMTP:c@x"},
        {MAPI_BCC, "z@x", "SMTP:z@x"},
        {MAPI_BCC, "y@x", "SMTP:y@x"}}},
      {"empty copy list present", {"a@x"}, std::vector<std::string>{}, std::nullopt, {{MAPI_TO, "a@x", "SMTP:a@x"}}},
      {"no recipient at all", {}, std::nullopt, std::nullopt, {}},
  };
  for (const RecipRow& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string subject = "TTAA", body = "text";
    // The constructor takes blind copies, then copies, then main recipients, the reverse of the
    // order expected in the message. Swapped arguments would still compile, since the lists have
    // the same element type.
    OwnedMapiMessage built(subject, body, row.bcc ? &*row.bcc : nullptr, row.cc ? &*row.cc : nullptr, row.to,
                           nullptr);
    const MapiMessage& m = built.message();
    ASSERT_EQ(m.nRecipCount, row.expected.size());
    // The array pointer must be null exactly when no recipient is expected. One empty main address
    // still counts as a recipient, with "SMTP:" as its whole address.
    EXPECT_EQ(m.lpRecips == nullptr, row.expected.empty());
    for (size_t i = 0; i < row.expected.size(); ++i) {
      const MapiRecipDesc& r = m.lpRecips[i];
      EXPECT_EQ(r.ulRecipClass, row.expected[i].recipClass) << i;
      EXPECT_EQ(std::string(r.lpszName), row.expected[i].name) << i;
      EXPECT_EQ(std::string(r.lpszAddress), row.expected[i].address) << i;
      EXPECT_EQ(r.ulEIDSize, 0u);
      EXPECT_EQ(r.lpEntryID, nullptr);
    }
    EXPECT_EQ(m.lpOriginator, nullptr);
    EXPECT_EQ(m.nFileCount, 0u);
    EXPECT_EQ(m.lpFiles, nullptr);
  }
}

// Each text is checked both ways, because a builder that returned null every time would pass the
// first half alone.
TEST(MapiMessage, EmptySubjectOrBodyIsNullNotEmptyString) {
  const std::vector<std::string> to = {"a@x"};
  const std::string empty, subject = "IUKA01 UUWW 140600", body = "BUFR";
  {
    OwnedMapiMessage built(empty, empty, nullptr, nullptr, to, nullptr);
    EXPECT_EQ(built.message().lpszSubject, nullptr);
    EXPECT_EQ(built.message().lpszNoteText, nullptr);
  }
  {
    OwnedMapiMessage built(subject, body, nullptr, nullptr, to, nullptr);
    EXPECT_STREQ(built.message().lpszSubject, "IUKA01 UUWW 140600");
    EXPECT_STREQ(built.message().lpszNoteText, "BUFR");
  }
}

// A backslash, a slash and a drive colon all end the folder part, whatever the platform:
// "C:IUKA01.bin" gives "IUKA01.bin". Dots do not count, so "D:\DIR.X\file" gives "file", and a
// path without a delimiter is its own name.
TEST(MapiMessage, AttachmentsKeepPathAndTakeNameAfterLastDelimiter) {
  struct Row {
    const char* name;
    std::string path, fileName;
  };
  const std::vector<Row> rows = {
      {"Windows path", "D:\\DATA\\14.12.2026-06.00.bufr", "14.12.2026-06.00.bufr"},
      {"native path", "/var/station/DATA/A_IUKA01UUWW140600_C_UUWW.bufr", "A_IUKA01UUWW140600_C_UUWW.bufr"},
      {"drive without folder", "C:IUKA01.bin", "IUKA01.bin"},
      {"dots in folder names only", "D:\\DIR.X\\file", "file"},
      {"bare name", "IUSA01.bufr", "IUSA01.bufr"},
  };
  const std::vector<std::string> to = {"a@x"};
  std::vector<std::string> paths;
  // Keeps paths in the order of rows, so index i below means the same attachment in both.
  for (const Row& row : rows) paths.push_back(row.path);
  const std::string subject, body;
  OwnedMapiMessage built(subject, body, nullptr, nullptr, to, &paths);
  const MapiMessage& m = built.message();
  ASSERT_EQ(m.nFileCount, rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].name);
    const MapiFileDesc& f = m.lpFiles[i];
    EXPECT_EQ(std::string(f.lpszPathName), rows[i].path);
    EXPECT_EQ(std::string(f.lpszFileName), rows[i].fileName);
    // In Simple MAPI this value, -1 as unsigned, means that the attachment has no set place in the
    // message text.
    EXPECT_EQ(f.nPosition, 0xFFFFFFFFu);
    EXPECT_EQ(f.flFlags, 0u);
    EXPECT_EQ(f.lpFileType, nullptr);
  }
}

// A list that is present but empty must look the same as the null list passed in the recipient
// test: count zero and no array.
TEST(MapiMessage, EmptyAttachmentListGivesNoArray) {
  const std::vector<std::string> to = {"a@x"}, none;
  const std::string s = "s", b = "b";
  OwnedMapiMessage built(s, b, nullptr, nullptr, to, &none);
  EXPECT_EQ(built.message().nFileCount, 0u);
  EXPECT_EQ(built.message().lpFiles, nullptr);
}

// The whole value is compared, so an extra bit fails as surely as a missing one; 11 is 8 + 2 + 1,
// three bits that must all be clear without the dialog.
TEST(MapiMessage, FlagsAreElevenWithTheDialogAndZeroWithout) {
  EXPECT_EQ(SendMailFlags(true), 11u);
  EXPECT_EQ(SendMailFlags(false), 0u);
}

}  // namespace
}  // namespace varsel

// The system's reasons in Russian whatever the locale, and the codes a retry is decided by,
// as the file helpers raise them on real faults.
#include "util/error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <future>
#include <system_error>

#include "support/locale_guard.h"
#include "support/test_support.h"
#include "util/fileio.h"

namespace varsel {
namespace {

TEST(ErrnoText, RussianUnderEveryLocale) {
  struct Row {
    int value;
    const char* text;
    ErrorCode code;
  } rows[] = {
      {ENOENT, "нет такого файла или папки", ErrorCode::FileMissing},
      {EACCES, "нет доступа", ErrorCode::NoAccess},
      {EROFS, "только для чтения", ErrorCode::NoAccess},
      {ENOSPC, "нет места на диске", ErrorCode::NoSpace},
      {EIO, "ошибка ввода-вывода устройства", ErrorCode::WriteError},  // as the operation says
      {EEXIST, "файл уже существует", ErrorCode::WriteError},
      {12345, "ошибка 12345", ErrorCode::WriteError},  // no text of its own
  };
  for (const char* locale : {"C", test::kRussianLocale}) {
    test::ScopedGlobalLocale guard(locale);
    for (const Row& r : rows) {
      SCOPED_TRACE(std::string(locale) + " " + r.text);
      EXPECT_EQ(ErrnoText(r.value), r.text);
      EXPECT_EQ(ErrnoText(std::error_code(r.value, std::generic_category())), r.text);
      EXPECT_EQ(ErrorCodeOfErrno(r.value, ErrorCode::WriteError), r.code);
    }
  }
  // A code of another category has no errno: its number, never the library's English.
  const std::error_code other = std::make_error_code(std::future_errc::no_state);
  EXPECT_EQ(ErrnoText(other), "ошибка " + std::to_string(other.value()));
  EXPECT_EQ(ErrorCodeOfError(other, ErrorCode::ReadError), ErrorCode::ReadError);
  EXPECT_EQ(ErrnoText(std::make_error_code(std::errc::permission_denied)), "нет доступа");
}

// Each fault of a file operation reaches the caller as an input/output error whose code says
// what it was, with the file named and the reason in Russian.
TEST(FileErrors, CarryTheirCodeAndReason) {
  test::TempDir dir;
  struct Row {
    const char* name;
    int injected;  // errno of the write fault; 0: none
    std::string path;
    bool read;
    ErrorCode code;
    std::string text;
  } rows[] = {
      {"reading a file that is not there", 0, dir / "missing.tae3", true, ErrorCode::FileMissing,
       "Не удалось открыть файл " + (dir / "missing.tae3") + ": нет такого файла или папки"},
      {"writing into a folder that is not there", 0, dir / "gone/A.bin", false,
       ErrorCode::FileMissing,
       "Не удалось записать файл " + (dir / "gone/A.bin") + ": нет такого файла или папки"},
      {"a full disk", ENOSPC, dir / "A.bin", false, ErrorCode::NoSpace,
       "Не удалось записать файл " + (dir / "A.bin") + ": нет места на диске"},
      {"a read-only share", EROFS, dir / "A.bin", false, ErrorCode::NoAccess,
       "Не удалось записать файл " + (dir / "A.bin") + ": только для чтения"},
      {"a failing device", EIO, dir / "A.bin", false, ErrorCode::WriteError,
       "Не удалось записать файл " + (dir / "A.bin") + ": ошибка ввода-вывода устройства"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    if (r.injected) SetWriteFaultForTests([&](const std::string&) { return r.injected; });
    try {
      if (r.read) {
        ReadWholeFile(r.path);
      } else {
        AtomicWriteFile(r.path, "BUFR...7777");
      }
      ADD_FAILURE() << "no error";
    } catch (const VarselError& e) {
      EXPECT_EQ(e.kind(), ErrorKind::InputOutput);
      EXPECT_EQ(e.errorCode(), r.code);
      EXPECT_EQ(e.text(), r.text);
      EXPECT_EQ(e.where(), r.path);
    }
    SetWriteFaultForTests(nullptr);
    EXPECT_FALSE(std::filesystem::exists(r.path));
  }
}

}  // namespace
}  // namespace varsel

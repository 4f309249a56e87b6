// Atomic replacement and whole-file reading against what shared and damaged folders hold:
// planted links, leftovers of killed processes, FIFOs and folders where a file is expected.
#include "util/fileio.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "support/test_support.h"
#include "util/error.h"

namespace varsel {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

std::vector<std::string> Names(const TempDir& dir) {
  // Folder order is unspecified, so names are sorted before they are compared. The listing has to
  // include dot files, because the tests look for .varsel- names in it.
  std::vector<std::string> names = ListFolder(dir.path());
  std::sort(names.begin(), names.end());
  return names;
}

void MakeOld(const std::string& path) {
  // An hour back is old enough for AtomicWriteFile to take a temporary file as abandoned; one
  // written a moment ago is not.
  fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(1));
}

TEST(AtomicWriteFile, ReplacesTheFileAndLeavesNothingElse) {
  TempDir dir;
  WriteBytes(dir / "ASCVAR.CNF", "old");
  AtomicWriteFile(dir / "ASCVAR.CNF", "new\r\n");
  EXPECT_EQ(ReadBytes(dir / "ASCVAR.CNF"), "new\r\n");
  EXPECT_EQ(Names(dir), std::vector<std::string>{"ASCVAR.CNF"});
}

TEST(AtomicWriteFile, ALinkAtTheTargetIsReplacedNotFollowed) {
  TempDir dir;
  TempDir outside;
  WriteBytes(outside / "precious", "keep");
  fs::create_symlink(outside / "precious", dir / "bulletin.bin");
  AtomicWriteFile(dir / "bulletin.bin", "BUFR");
  // Opening the target by name for writing would lead through the link and overwrite this file, so
  // its old text shows that the link itself was replaced.
  EXPECT_EQ(ReadBytes(outside / "precious"), "keep");
  EXPECT_FALSE(fs::is_symlink(dir / "bulletin.bin"));
  EXPECT_EQ(ReadBytes(dir / "bulletin.bin"), "BUFR");
}

TEST(AtomicWriteFile, TemporaryNameStaysShortForALongTarget) {
  TempDir dir;
  // 250 bytes: any temporary name made by adding to it would pass the 255-byte limit.
  const std::string name = "A_IUSD02RUMS140600CCA_C_RUMS_" + std::string(221, 'x');
  AtomicWriteFile(dir / name, "BUFR");
  EXPECT_EQ(ReadBytes(dir / name), "BUFR");
}

TEST(AtomicWriteFile, FailureNamesThePathAndLeavesNoTemporaryFile) {
  TempDir dir;
  // A file cannot be renamed over a folder, so the write fails at a point where a temporary file
  // may already exist. The listing below shows that it is gone.
  fs::create_directory(dir / "taken");
  try {
    AtomicWriteFile(dir / "taken", "data");
    FAIL() << "no error raised";
  } catch (const VarselError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::InputOutput);
    // rfind from position 0 is a prefix test: the wording and the path are fixed, while the
    // system's reason after the colon is left open.
    EXPECT_EQ(e.text().rfind("Не удалось записать файл " + (dir / "taken") + ": ", 0), 0u)
        << e.text();
  }
  EXPECT_EQ(Names(dir), std::vector<std::string>{"taken"});
  EXPECT_THROW(AtomicWriteFile(dir / "no-such-folder/file", "data"), VarselError);
}

TEST(AtomicWriteFile, RemovesStaleTemporariesOfItsOwnPatternOnly) {
  TempDir dir;
  WriteBytes(dir / ".varsel-abc12345", "left by a killed process");
  MakeOld(dir / ".varsel-abc12345");
  WriteBytes(dir / ".varsel-fresh123", "another process is writing it now");
  WriteBytes(dir / ".varsel-notours", "not eight letters");
  MakeOld(dir / ".varsel-notours");
  WriteBytes(dir / "old.bin", "an old bulletin");
  MakeOld(dir / "old.bin");
  // The sweep is a side effect of writing any file into the folder. Both conditions must hold:
  // .varsel-fresh123 fits the pattern but is new, .varsel-notours is old but has seven characters
  // after the dash, so both stay.
  AtomicWriteFile(dir / "new.bin", "BUFR");
  EXPECT_EQ(Names(dir), (std::vector<std::string>{".varsel-fresh123", ".varsel-notours",
                                                  "new.bin", "old.bin"}));
}

TEST(ReadWholeFile, RefusesWhatIsNotARegularFileWithoutWaiting) {
  TempDir dir;
  // A plain open of a FIFO for reading blocks until a writer appears, and none ever does here, so
  // a wrong open would hang the test.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  fs::create_directory(dir / "folder");
  for (const char* name : {"fifo", "folder"}) {
    SCOPED_TRACE(name);
    try {
      ReadWholeFile(dir / name);
      FAIL() << "no error raised";
    } catch (const VarselError& e) {
      EXPECT_EQ(e.kind(), ErrorKind::InputOutput);
      EXPECT_EQ(e.text(), "Не удалось открыть файл " + (dir / name) + ": это не обычный файл");
    }
  }
  // The length is given because a string built from the literal alone would stop at the zero byte
  // and hold just "a".
  WriteBytes(dir / "file", std::string("a\0b", 3));
  EXPECT_EQ(ReadWholeFile(dir / "file"), std::string("a\0b", 3));
}

}  // namespace
}  // namespace varsel

// NNN in ASCVAR.CNF: reserved before a bulletin leaves, given back only while nobody has taken
// the next one, never read from a folder or a pipe, and the file intact after a failed write.
#include "station/sequence_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "support/test_support.h"
#include "util/error.h"
#include "util/inifile.h"

namespace fs = std::filesystem;

namespace varsel {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

const char kAscVar[] = "[Ascent]\r\n; chosen by the operator\r\nRaRa = 2\r\n[BUFR]\r\nNNN=998\r\n";

long long Nnn(const std::string& path) { return IniFile(path).ReadInteger("BUFR", "NNN", -1); }

TEST(SequenceStore, ReserveGiveBackAndSkip) {
  TempDir dir;
  const std::string path = dir / "ASCVAR.CNF";
  WriteBytes(path, kAscVar);
  SequenceStore store(path);
  EXPECT_EQ(store.Reserve(), 998u);
  EXPECT_EQ(store.Reserve(), 999u);
  EXPECT_EQ(Nnn(path), 0);  // 999 is followed by 0
  EXPECT_TRUE(store.GiveBack(999));
  EXPECT_EQ(Nnn(path), 999);
  // 998 went out to someone who has not given it back, and 999 is taken again meanwhile:
  // giving 998 back now would hand 999 out twice, so 998 is skipped.
  EXPECT_EQ(store.Reserve(), 999u);
  EXPECT_FALSE(store.GiveBack(998));
  EXPECT_EQ(Nnn(path), 0);
  // The rest of the file is kept byte for byte.
  EXPECT_NE(ReadBytes(path).find("; chosen by the operator\r\nRaRa = 2\r\n"), std::string::npos);

  // The window's close writing keeps the NNN the file holds.
  store.SaveAtClose(4, 123);
  EXPECT_EQ(Nnn(path), 0);
  EXPECT_EQ(IniFile(path).ReadInteger("Ascent", "RaRa", -1), 4);

  // A missing file starts at 0.
  SequenceStore fresh(dir / "NEW.CNF");
  EXPECT_EQ(fresh.Reserve(), 0u);
  EXPECT_EQ(Nnn(dir / "NEW.CNF"), 1);
}

// An NNN that does not read as the program writes it stops the send: a guess (000, or the
// digits before the junk) could give two delivered bulletins one number. Only a station
// without ASCVAR.CNF starts at 000.
TEST(SequenceStore, RefusesAnNnnThatDoesNotRead) {
  struct Row {
    const char* name;
    const char* file;
    const char* shown;  // the value as the message names it
  } rows[] = {
      {"text after the number", "[BUFR]\r\nNNN=18;last\r\n", "[BUFR] NNN=18;last"},
      {"empty value", "[BUFR]\r\nNNN=\r\n", "[BUFR] NNN не задан"},
      {"key missing", "[Ascent]\r\nRaRa=2\r\n", "[BUFR] NNN не задан"},
      {"empty file", "", "[BUFR] NNN не задан"},
      {"negative", "[BUFR]\r\nNNN=-7\r\n", "[BUFR] NNN=-7"},
      {"more than 999", "[BUFR]\r\nNNN=1005\r\n", "[BUFR] NNN=1005"},
      {"hexadecimal", "[BUFR]\r\nNNN=$10\r\n", "[BUFR] NNN=$10"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TempDir dir;
    const std::string path = dir / "ASCVAR.CNF";
    WriteBytes(path, r.file);
    SequenceStore store(path);
    try {
      store.Reserve();
      ADD_FAILURE() << "reserved";
    } catch (const VarselError& e) {
      EXPECT_EQ(e.kind(), ErrorKind::Setting);
      EXPECT_EQ(e.text(), std::string("Номер бюллетеня BUFR в файле ASCVAR.CNF не прочитан (") +
                              r.shown +
                              "): нужно число от 0 до 999. Сообщения BUFR не отправляются, пока "
                              "номер не исправлен.");
      EXPECT_EQ(e.where(), path + " [BUFR] NNN");
    }
    EXPECT_EQ(ReadBytes(path), r.file);  // nothing written
    // Nor does the window's close put a number there.
    store.SaveAtClose(1, 0);
    EXPECT_THROW(store.Reserve(), VarselError);
  }
  // What the program writes reads back, leading blanks and zeros included.
  TempDir dir;
  WriteBytes(dir / "ASCVAR.CNF", "[BUFR]\r\nNNN = 017 \r\n");
  EXPECT_EQ(SequenceStore(dir / "ASCVAR.CNF").Reserve(), 17u);
  EXPECT_EQ(Nnn(dir / "ASCVAR.CNF"), 18);
}

TEST(SequenceStore, RefusesWhatIsNoFileAndKeepsTheFileOnAFailedWrite) {
  TempDir dir;
  const std::string folder = dir / "folder";
  const std::string pipe = dir / "pipe";
  fs::create_directory(folder);
  ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
  for (const std::string& path : {folder, pipe}) {
    SCOPED_TRACE(path);
    SequenceStore store(path);
    try {
      store.Reserve();
      ADD_FAILURE() << "reserved";
    } catch (const VarselError& e) {
      EXPECT_EQ(e.text(), "Файл " + path +
                              " не является обычным файлом (папка, канал или устройство): номер "
                              "NNN нельзя ни прочитать, ни записать.");
    }
  }

  const std::string path = dir / "ASCVAR.CNF";
  WriteBytes(path, kAscVar);
  SequenceStore store(path);
  store.save = [](const IniFile& f) {
    Raise(ErrorKind::InputOutput, "Не удалось записать файл " + f.path() + ": No space left on device");
  };
  EXPECT_THROW(store.Reserve(), VarselError);
  EXPECT_THROW(store.GiveBack(997), VarselError);
  EXPECT_EQ(ReadBytes(path), kAscVar);
}

}  // namespace
}  // namespace varsel

// Where the program finds OSTREL.CNF: VARSEL_HOME, else beside the executable when the file is
// there (build tree, Windows), else the user's ~/.config/varsel, made on first use.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "station/config.h"
#include "support/test_support.h"
#include "util/user_folders.h"

namespace varsel {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::WriteBytes;

// Sets (or with std::nullopt unsets) a variable for one scope and restores it afterwards.
class ScopedEnv {
 public:
  // The old value is copied into a string before Put runs, because the pointer from getenv may
  // stop being valid once the variable is changed.
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    Put(value);
  }
  // Restores the earlier state exactly: a variable that did not exist before is removed again, not
  // left empty.
  ~ScopedEnv() { Put(old_); }
  // A copy would restore the variable a second time when it went out of scope.
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  void Put(const std::optional<std::string>& v) {
    // An empty string sets the variable to empty, while nullopt removes it; the tables below test
    // the two cases separately.
    if (v) {
      ::setenv(name_, v->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  // The pointer is kept, not the text, so the name must outlive the object; the tests pass string
  // literals.
  const char* name_;
  std::optional<std::string> old_;
};

TEST(UserConfigFolder, XdgConfigHomeElseHomeDotConfigCreatedOnFirstUse) {
  TempDir dir;
  struct Row {
    const char* name;
    std::optional<std::string> xdg;
    std::optional<std::string> home;
    std::string want;  // "" when there is no folder to use
  } rows[] = {
      {"xdg set", dir / "xdg/nested", dir / "home", dir / "xdg/nested/varsel/"},
      {"xdg with final slash", dir / "xdg2/", dir / "home", dir / "xdg2/varsel/"},
      {"xdg unset", std::nullopt, dir / "home", dir / "home/.config/varsel/"},
      {"xdg empty", "", dir / "home2", dir / "home2/.config/varsel/"},
      {"xdg relative is ignored", "relative/cfg", dir / "home3", dir / "home3/.config/varsel/"},
      {"no home at all", std::nullopt, std::nullopt, ""},
      {"relative home", std::nullopt, "relative", ""},
  };
  // Both guards live for one pass of the loop, so each row starts from the real environment. The
  // folders, however, stay on disk, which is why the rows use different names such as home2 and
  // home3.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ScopedEnv xdg("XDG_CONFIG_HOME", r.xdg);
    ScopedEnv home("HOME", r.home);
    EXPECT_EQ(UserConfigFolder(), r.want);
    if (!r.want.empty()) {
      EXPECT_TRUE(fs::is_directory(r.want));
    }
  }
  // Both relative values, "relative/cfg" and "relative", would create this same folder in the
  // working directory, so one check covers both rows.
  EXPECT_FALSE(fs::exists("relative")) << "a relative variable must not create folders";
}

TEST(UserConfigFolder, AnExistingFolderAndItsFilesAreKept) {
  TempDir dir;
  WriteBytes(dir / "varsel/OSTREL.CNF", "[Station]\r\nStationInd=26063\r\n");
  ScopedEnv xdg("XDG_CONFIG_HOME", dir.path());
  EXPECT_EQ(UserConfigFolder(), dir / "varsel/");
  // Comparing bytes shows that the file was neither emptied nor rewritten, line endings included.
  EXPECT_EQ(test::ReadBytes(dir / "varsel/OSTREL.CNF"), "[Station]\r\nStationInd=26063\r\n");
}

// The configuration files are empty because only their presence decides the choice.
TEST(ConfigFolder, VarselHomeThenExecutableFolderWithOstrelThenUserFolder) {
  TempDir dir;
  WriteBytes(dir / "station/OSTREL.CNF", "");
  WriteBytes(dir / "build/src/OSTREL.CNF", "");
  WriteBytes(dir / "usr/bin/ASCVAR.CNF", "");  // ASCVAR.CNF alone does not make a station
  // Keeps the fallback inside the temporary folder, so the test does not touch the real user's
  // configuration.
  ScopedEnv xdg("XDG_CONFIG_HOME", dir / "cfg");
  struct Row {
    const char* name;
    std::optional<std::string> varselHome;
    std::string exe;
    std::string want;
  } rows[] = {
      {"VARSEL_HOME wins", dir / "station", dir / "build/src/varsel", dir / "station/"},
      {"VARSEL_HOME without OSTREL.CNF is still used", dir / "empty", dir / "build/src/varsel",
       dir / "empty/"},
      {"VARSEL_HOME empty counts as unset", "", dir / "build/src/varsel", dir / "build/src/"},
      {"executable folder holding OSTREL.CNF", std::nullopt, dir / "build/src/varsel",
       dir / "build/src/"},
      {"installed program", std::nullopt, dir / "usr/bin/varsel", dir / "cfg/varsel/"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ScopedEnv home("VARSEL_HOME", r.varselHome);
    EXPECT_EQ(ConfigFolder(r.exe), r.want);
  }
  // Created by the last row, the one that falls through to the user folder.
  EXPECT_TRUE(fs::is_directory(dir / "cfg/varsel"));
  EXPECT_FALSE(fs::exists(dir / "empty")) << "VARSEL_HOME is taken as given, never created";
}

TEST(RunningExecutablePath, IsTheTestProgramItselfNotArgv0) {
  // The argument is a bare name, so an absolute path to an existing file cannot be that argument
  // handed back unchanged.
  std::string self = RunningExecutablePath("test_app");
  EXPECT_TRUE(fs::path(self).is_absolute()) << self;
  EXPECT_TRUE(fs::exists(self)) << self;
}

}  // namespace
}  // namespace varsel

// Damaged ascent files: whatever the bytes, loading ends in levels, a message or a question,
// and never leaves a level with a value that is neither a number nor the missing value.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "ascent_files.h"
#include "sounding/load.h"
#include "support/scripted_dialogs.h"
#include "util/error.h"

namespace varsel {
namespace {

// Answers every question with the same button, so each damaged line is met by each answer.
class SameAnswer : public ScriptedDialogs {
 public:
  explicit SameAnswer(Answer a) : answer_(a) {}
  Answer Question(QuestionId, const std::string&, const std::string&, Buttons, Icon) override {
    return answer_;
  }

 private:
  Answer answer_;
};

std::string Mangle(std::string bytes, std::mt19937& rng) {
  const char alphabet[] = {'/', '.', '-', ' ', '\t', '\r', '\n', '\x1a', '0', '9', 'e', '\0',
                           '\xC8', '\xCF', '+'};
  std::uniform_int_distribution<size_t> pick(0, sizeof alphabet - 1);
  std::uniform_int_distribution<int> edits(1, 12);
  for (int n = edits(rng); n > 0; --n) {
    if (bytes.empty()) break;
    size_t at = std::uniform_int_distribution<size_t>(0, bytes.size() - 1)(rng);
    switch (rng() % 3) {
      case 0: bytes[at] = alphabet[pick(rng)]; break;
      case 1: bytes.insert(at, 1, alphabet[pick(rng)]); break;
      default: bytes.erase(at, 1); break;
    }
  }
  return bytes;
}

TEST(MangledInput, LoadingNeverLeavesGarbage) {
  const std::string table = test::ReadBytes(test::Fixture("sounding/data/full/wide.tae3"));
  const std::string layer = test::ReadBytes(test::Fixture("sounding/data/full/wide.GROUND"));
  std::mt19937 rng(20261214);
  test::TempDir dir;
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    test::WriteBytes(dir / "a.tae3", Mangle(table, rng));
    test::WriteBytes(dir / "a.GROUND", Mangle(layer, rng));
    for (Answer answer : {Answer::Yes, Answer::No, Answer::Cancel}) {
      auto rec = test::StationRecord(dir / "a.info");
      rec->SoundingSystem = static_cast<uint8_t>(round % 2 ? 1 : 4);
      SameAnswer dialogs(answer);
      try {
        LoadTae3AndSurface(*rec, ReadOptions{}, dialogs);
      } catch (const VarselError& e) {
        EXPECT_FALSE(e.text().empty());
      }
      ASSERT_LE(rec->LevelCount, kMaxLevels);
      for (int i = 0; i < rec->LevelCount; ++i) {
        const TLevel& lv = rec->Levels[i];
        for (float v : {lv.Height, lv.Pressure, lv.Temperature, lv.Humidity, lv.WindDir,
                        lv.WindSpeed, lv.DewPoint}) {
          ASSERT_TRUE(std::isfinite(v)) << "level " << i;
        }
      }
    }
  }
}

}  // namespace
}  // namespace varsel

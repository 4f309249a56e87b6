// A station configured from the OSTREL.CNF fixture, with one ascent in a private folder into
// which each test puts the ascent's text files.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "bulletins/compose.h"
#include "station/record.h"
#include "station/settings.h"
#include "support/scripted_dialogs.h"
#include "support/test_support.h"
#include "util/datetime.h"

namespace varsel::test {

struct Station {
  // Reads tests/bulletins/data/OSTREL.CNF through the start-up reading and selects the
  // ascent 14.12.2026-05.30: observation 06 UTC, layer time 09 (UTCBias 3).
  Station();

  // Path of the ascent's file with this extension ("14.12.2026-05.30" + ext).
  std::string File(const std::string& ext) const;
  void Put(const std::string& ext, const std::string& bytes) const;
  void PutFixture(const std::string& ext, const std::string& fixture) const;
  // Empties headings, separators and tails, so that a body is the report text alone.
  void Unframed();

  Settings st;
  std::unique_ptr<SoundingRecord> rec = std::make_unique<SoundingRecord>();
  ScriptedDialogs dialogs;
  // What the operator sees of a composition: the boxes shown while composing (none), then the
  // notice and the failure's text that the caller shows.
  std::vector<std::string> Shown(const ComposedMail& m) const {
    std::vector<std::string> texts = dialogs.Texts();
    if (!m.notice.empty()) texts.push_back(m.notice);
    if (m.failure) texts.push_back(m.failure->text());
    return texts;
  }
  TempDir dir;
};

}  // namespace varsel::test

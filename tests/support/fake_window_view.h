// The main window's controls as plain state, for tests of the window model and of what is
// built on it.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/window_view.h"

namespace varsel {

// Controls as plain state, for tests of the model and of what is built on it.
class FakeWindowView : public WindowView {
 public:
  struct State {
    std::string text;
    bool enabled = true;
    bool visible = true;
    bool checked = false;
    int selected = -1;
    std::vector<std::string> entries;
  };

  void SetText(Control c, const std::string& text) override { controls[c].text = text; }
  void SetEnabled(Control c, bool enabled) override { controls[c].enabled = enabled; }
  void SetVisible(Control c, bool visible) override { controls[c].visible = visible; }
  bool Checked(Control c) const override { return Get(c).checked; }
  void SetChecked(Control c, bool checked) override {
    controls[c].checked = checked;
    // Radio buttons of one group exclude each other, as on screen.
    if (checked && c == Control::rbtCCx) controls[Control::rbtRRx].checked = false;
    if (checked && c == Control::rbtRRx) controls[Control::rbtCCx].checked = false;
  }
  int Selected(Control c) const override { return Get(c).selected; }
  void SetSelected(Control c, int position) override { controls[c].selected = position; }
  void SetEntries(Control c, const std::vector<std::string>& entries) override {
    controls[c].entries = entries;
  }
  void SetBBBHighlight(bool on) override { bbbHighlight = on; }
  void SetTitle(const std::string& t) override { title = t; }
  void Hide() override { hidden = true; }
  void Close() override {
    ++closeRequests;
    if (!onClose || onClose()) closed = true;
  }
  void Quit() override { quit = true; }
  std::optional<std::string> RunAscentDialog(const std::string& folder,
                                             const std::string& recentMask) override {
    dialogFolder = folder;
    dialogMask = recentMask;
    ++dialogRuns;
    return nextChoice;
  }
  void ProcessEvents() override {
    ++eventRounds;
    if (onEvents) onEvents();
  }
  void SetSentMark(Control c, const std::string& tooltip) override { sentMarks[c] = tooltip; }
  void ShowJournal(const std::vector<JournalEntry>& rows) override {
    journalRows = rows;
    ++journalShown;
  }
  void SetCheckSummary(const std::string& text, CheckTone tone) override {
    controls[Control::lblCheck].text = text;
    checkTone = tone;
  }
  void ShowPreview(const AscentPreview& p) override {
    preview = p;
    ++previewShown;
  }

  const State& Get(Control c) const {
    static const State kNone;
    auto it = controls.find(c);
    return it == controls.end() ? kNone : it->second;
  }
  const std::string& Text(Control c) const { return Get(c).text; }
  bool Enabled(Control c) const { return Get(c).enabled; }
  bool Visible(Control c) const { return Get(c).visible; }

  std::map<Control, State> controls;
  CheckTone checkTone = CheckTone::None;
  std::optional<AscentPreview> preview;
  int previewShown = 0;
  bool bbbHighlight = false;
  std::string title;
  bool hidden = false;
  bool closed = false;
  bool quit = false;
  int closeRequests = 0;
  // Stands in for the window's close event: returns whether the window may close.
  std::function<bool()> onClose;
  // What the ascent dialog returns; nothing = cancelled.
  std::optional<std::string> nextChoice;
  std::string dialogFolder, dialogMask;
  int dialogRuns = 0;
  int eventRounds = 0;
  // Runs on every event round: stands in for the operator acting while a send waits.
  std::function<void()> onEvents;
  // The sent marks of the send buttons (tooltip; empty = no mark).
  std::map<Control, std::string> sentMarks;
  std::vector<JournalEntry> journalRows;
  int journalShown = 0;
};

}  // namespace varsel

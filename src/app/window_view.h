// The toolkit operations the window model needs, so that the model runs without a GUI:
// the Qt window implements them, FakeWindowView keeps the controls' state in memory for tests.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace varsel {

// The main window's controls, named as the window names them.
enum class Control {
  lblStnInfo, btnAscent, lblAscent, gbxBBB, cbxBBB, rbtCCx, rbtRRx, cmbBBBChar, lblBBB, cmbRaRa,
  btnTTAA, btnTTBB, btnTTCC, btnTTDD, btnLayer, btnBUFRAB, btnBUFRCD, btnClose2,
};

// The seven send buttons, in tag order 1 to 7.
inline constexpr Control kSendButtons[] = {Control::btnTTAA,  Control::btnTTBB, Control::btnTTCC,
                                           Control::btnTTDD,  Control::btnLayer,
                                           Control::btnBUFRAB, Control::btnBUFRCD};

// Changes made through this interface are the program's, not the operator's: they never
// call back into the model's handlers.
class WindowView {
 public:
  virtual ~WindowView() = default;
  // Texts are UTF-8.
  virtual void SetText(Control c, const std::string& text) = 0;
  virtual void SetEnabled(Control c, bool enabled) = 0;
  virtual bool Checked(Control c) const = 0;
  virtual void SetChecked(Control c, bool checked) = 0;
  // Selected position of a list; -1 when none (for cmbRaRa: the typed text matches no entry).
  virtual int Selected(Control c) const = 0;
  virtual void SetSelected(Control c, int position) = 0;
  virtual void SetEntries(Control c, const std::vector<std::string>& entries) = 0;
  // The BBB group in the highlight colour (on) or the normal text colour (off).
  virtual void SetBBBHighlight(bool on) = 0;
  // The application title: message boxes take it as caption.
  virtual void SetTitle(const std::string& title) = 0;
  virtual void Hide() = 0;
  // Asks the window to close; the model's FormClose decides.
  virtual void Close() = 0;
  // Ends the program.
  virtual void Quit() = 0;
  // The modal ascent dialog opened in `folder` with `recentMask` under its first filter;
  // the chosen path (native), or nothing when cancelled.
  virtual std::optional<std::string> RunAscentDialog(const std::string& folder,
                                                     const std::string& recentMask) = 0;
  // Lets the window repaint and take events while a long call waits.
  virtual void ProcessEvents() = 0;
};

// Controls as plain state, for tests of the model and of what is built on it.
class FakeWindowView : public WindowView {
 public:
  struct State {
    std::string text;
    bool enabled = true;
    bool checked = false;
    int selected = -1;
    std::vector<std::string> entries;
  };

  void SetText(Control c, const std::string& text) override { controls[c].text = text; }
  void SetEnabled(Control c, bool enabled) override { controls[c].enabled = enabled; }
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
  void ProcessEvents() override { ++eventRounds; }

  const State& Get(Control c) const {
    static const State kNone;
    auto it = controls.find(c);
    return it == controls.end() ? kNone : it->second;
  }
  const std::string& Text(Control c) const { return Get(c).text; }
  bool Enabled(Control c) const { return Get(c).enabled; }

  std::map<Control, State> controls;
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
};

}  // namespace varsel

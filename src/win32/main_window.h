// The main window on Windows: plain Win32 controls rendering the control table over the window
// model. Control identifiers are 100 + the control's position in `Control`, stable for tools
// that drive the window.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <string>

#include "app/control_table.h"
#include "app/window_events.h"
#include "app/window_model.h"
#include "app/window_view.h"
#include "win32/gdi.h"

namespace varsel {

class Clock;
class Win32OperatorDialogs;

inline constexpr wchar_t kMainWindowClass[] = L"TmfVarsel";
inline constexpr int kFirstControlId = 100;

class Win32MainWindow : public WindowView {
 public:
  Win32MainWindow(std::string home, Win32OperatorDialogs& dialogs, const Clock& clock);
  ~Win32MainWindow() override;
  Win32MainWindow(const Win32MainWindow&) = delete;
  Win32MainWindow& operator=(const Win32MainWindow&) = delete;

  // Creates the window and its controls (hidden); false when Windows refuses.
  bool Create(HINSTANCE instance);
  HWND Handle() const { return hwnd_; }
  MainWindowModel& model() { return *model_; }
  // Runs the message loop until Quit; returns the exit code.
  int Run();

  void SetText(Control c, const std::string& text) override;
  void SetEnabled(Control c, bool enabled) override;
  bool Checked(Control c) const override;
  void SetChecked(Control c, bool checked) override;
  int Selected(Control c) const override;
  void SetSelected(Control c, int position) override;
  void SetEntries(Control c, const std::vector<std::string>& entries) override;
  void SetBBBHighlight(bool on) override;
  void SetTitle(const std::string& title) override;
  void Hide() override;
  void Close() override;
  void Quit() override;
  std::optional<std::string> RunAscentDialog(const std::string& folder,
                                             const std::string& recentMask) override;
  void ProcessEvents() override;
  void SetVisible(Control c, bool visible) override;
  void SetSentMark(Control c, const std::string& tooltip) override;
  void ShowJournal(const std::vector<JournalEntry>& rows) override;
  void SetCheckSummary(const std::string& text, CheckTone tone) override;
  void ShowPreview(const AscentPreview& preview) override;

 private:
  // The messages of the main window once CreateWindowExW has returned it; the ones before
  // (WM_NCCREATE, WM_CREATE ...) are the default's.
  LRESULT OnMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam);
  bool CreateFrame();
  bool CreateControl(const ControlSpec& spec);
  void OnCommand(int id, int code);
  void OnClose();
  LRESULT OnStaticColour(HDC dc, HWND control);
  // The window's control, or null for one this face does not have (see the table's faces);
  // Win32 calls on a null window do nothing.
  HWND Ctl(varsel::Control c) const {
    const auto it = controls_.find(c);
    return it == controls_.end() ? nullptr : it->second;
  }
  // The table's pixels (at 96 DPI) in the window's.
  int Px(int v) const { return MulDiv(v, static_cast<int>(dpi_), 96); }
  void FitFrame();
  void OnDpiChanged(UINT dpi, const RECT& suggested);
  // A font of the table's character height, at the window's DPI.
  HFONT Font(int pixelHeight, bool bold = false);
  // A long station or ascent name is shown whole in a smaller size rather than cut.
  void FitFont(varsel::Control c, int pixelHeight);
  // A send button's caption at the table's size, or smaller while its sent mark and caption do
  // not fit between its edges («✓BUFR-ABCD»).
  void FitSentMark(varsel::Control c);
  void Tooltip(HWND control, const std::string& hint, bool add);
  // One message of the loop; the dialog keys (Tab, Esc) go to the window's controls.
  void Dispatch(MSG& msg);

  Win32OperatorDialogs& dialogs_;
  const Clock& clock_;  // the journal window's "now": which sends are still under way
  std::unique_ptr<MainWindowModel> model_;
  WindowEvents events_;
  HINSTANCE instance_ = nullptr;
  HWND hwnd_ = nullptr;
  HWND tooltip_ = nullptr;
  std::map<varsel::Control, HWND> controls_;
  std::map<std::pair<int, bool>, GdiFont> fonts_;
  bool bbbHighlight_ = false;
  HICON sentIcon_ = nullptr;  // the sent mark of the send buttons, made when first needed
  UINT dpi_ = 96;             // of the window's monitor
  bool hiResShown_ = false;   // BUFR-ВР's row is part of the window
  CheckTone checkTone_ = CheckTone::None;
  // cmbRaRa: the operator typed into the field since the last choice from the list.
  bool raRaTyped_ = false;
};

}  // namespace varsel

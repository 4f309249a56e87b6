// The toolkit operations the window model needs, so that the model runs without a GUI:
// both windows implement them, the tests keep the controls' state in memory.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/control_table.h"
#include "app/delivery_journal.h"
#include "app/desk.h"
#include "check/preview.h"

namespace varsel {

// Changes made through this interface are the program's, not the operator's: they never
// call back into the model's handlers.
class WindowView {
 public:
  virtual ~WindowView() = default;
  // Texts are UTF-8.
  virtual void SetText(Control c, const std::string& text) = 0;
  virtual void SetEnabled(Control c, bool enabled) = 0;
  // Shows or hides a control (a control starts shown, but btnBUFRHiRes starts hidden).
  virtual void SetVisible(Control c, bool visible) = 0;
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
  // Marks a send button whose product of the chosen ascent was already sent: a visible mark
  // (the caption stays as it is) and `tooltip` («Отправлено дд.мм.гг чч:мм ВСВ») as its hint.
  // An empty `tooltip` removes the mark and gives the button its own hint back.
  virtual void SetSentMark(Control c, const std::string& tooltip) = 0;
  // Shows the journal window with `rows`, newest first (filtering by ascent and product,
  // highlighting failures and showing a row's detail are the window's own).
  virtual void ShowJournal(const std::vector<JournalEntry>& rows) = 0;
  // The check's one line under the ascent's caption, coloured by its tone (green when nothing
  // was found, amber for warnings, red for errors); an empty text clears it.
  virtual void SetCheckSummary(const std::string& text, CheckTone tone) = 0;
  // Opens the preview window of the chosen ascent (not modal). A window without one ignores it.
  virtual void ShowPreview(const AscentPreview& preview) = 0;
};

}  // namespace varsel

// The main window's controls as one table: where each sits, what it says, its hint, how its text
// looks and its first state. The Qt window and the native Windows window both render this table;
// neither writes a place, a text or a hint of its own. Texts are UTF-8.
#pragma once

#include <span>
#include <string>

namespace varsel {

// The main window's controls, named as the window names them.
enum class Control {
  lblStnInfo, btnAscent, lblAscent, gbxBBB, cbxBBB, rbtCCx, rbtRRx, cmbBBBChar, lblBBB, cmbRaRa,
  btnTTAA, btnTTBB, btnTTCC, btnTTDD, btnLayer, btnBUFRAB, btnBUFRCD, btnClose2,
  btnJournal,  // opens the delivery journal
  btnBUFRHiRes,  // «BUFR-ВР», the high-resolution BUFR; shown only when [BUFR] WIGOSId is set
  lblCheck,      // the check's one-line summary under the ascent's caption
  btnPreview,    // opens the preview of the chosen ascent
  lblWatcher,    // «Автоотправка работает …» while varsel-batch watch runs on the station
  lblPending,    // «Публикаций в очереди: N» while failed WIS2 publications wait
};

// The eight send buttons, in tag order 1 to 8.
inline constexpr Control kSendButtons[] = {Control::btnTTAA,   Control::btnTTBB,
                                           Control::btnTTCC,   Control::btnTTDD,
                                           Control::btnLayer,  Control::btnBUFRAB,
                                           Control::btnBUFRCD, Control::btnBUFRHiRes};

enum class ControlKind {
  Label,   // static text
  Button,  // push button
  Group,   // the frame of the BBB group
  Check,   // check box
  Radio,   // radio button; the two of the BBB group are one choice
  List,    // drop-down list the operator only chooses from
  Combo,   // drop-down list whose field also takes typed text
};

enum class TextColour { Window, ActiveCaption, Highlight };

// The faces that have a control (bits).
enum Faces : unsigned { kQtFace = 1, kWin32Face = 2, kBothFaces = kQtFace | kWin32Face };

struct ControlRect {
  int left, top, width, height;
};

struct ControlSpec {
  Control control;
  const char* name;  // the control's own name, by which tests and tools find it
  ControlKind kind;
  ControlRect rect;  // client coordinates; a member of the BBB group: relative to the group
  bool inGroup;      // a member of the BBB group (gbxBBB)
  const char* text;  // caption; "" none
  const char* hint;  // tooltip; null none
  int fontPixels;    // character height
  bool bold;
  TextColour colour;
  bool centred;  // a label's text centred, else left; a label two lines high wraps its text
  bool enabled;  // at creation
  bool visible;  // at creation
  bool checked;  // at creation
  // A list's entries, one character each, the first of them chosen; null none.
  const char* letters;
  int tag;         // a send button's product, 1 to 8 (the order of kSendButtons); else 0
  unsigned faces;  // Faces
};

// The window itself: its name, caption, client size and the font of what sets none.
struct MainWindowSpec {
  const char* name;
  const char* caption;
  int clientWidth, clientHeight;
  // The window grows by one row of buttons while BUFR-ВР is shown.
  int hiResRowHeight;
  int fontPixels;
};

inline constexpr MainWindowSpec kMainWindow = {"mfVarsel", "Аэрология - отправка", 396, 405,
                                               49, 11};

// Every control in the order it is created, which is also the tab order.
std::span<const ControlSpec> ControlTable();
// The row of `c`.
const ControlSpec& SpecOf(Control c);
// Where `spec` sits in the window's client area (a group member moved by the group's place).
ControlRect ClientRect(const ControlSpec& spec);

// A label two lines high or more wraps its text.
inline bool WrapsText(const ControlSpec& s) {
  return s.kind == ControlKind::Label && s.rect.height >= 2 * s.fontPixels + 4;
}

// The main window's title with the application title («Varsel <index>») after its caption, so
// that the desks of several stations are told apart by their windows.
std::string MainWindowTitle(const std::string& applicationTitle);

}  // namespace varsel

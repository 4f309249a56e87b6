// What both windows do with the operator's actions: which of the model's handlers a control
// runs, every handler guarded (an error that escapes it is shown in the error box and the
// program goes on), and the request to close the window.
#pragma once

#include "app/control_table.h"

namespace varsel {

class MainWindowModel;
class OperatorDialogs;

class WindowEvents {
 public:
  // `dialogs` shows the errors that escape a handler.
  WindowEvents(MainWindowModel& model, OperatorDialogs& dialogs)
      : model_(model), dialogs_(dialogs) {}

  // The operator acted on `c`: clicked a button, the check box or a radio button, chose from
  // a list, or typed into the radiosonde field. Labels and the group run nothing.
  void Activated(Control c);
  // The window is asked to close (its close box, «Выход», Esc): whether it may. An error in
  // the model's answer lets it close.
  bool MayClose();
  // The window has been let close: the program ends, unless a mail submission is still under
  // way, whose handler then ends it.
  void Closed();
  // The window's timer (every MainWindowModel::kTickSeconds): the model's Tick, but only while
  // no handler runs; a tick that comes in a handler's box or dialog is left out.
  void Tick();

 private:
  template <class F>
  void Guard(F&& handler);

  MainWindowModel& model_;
  OperatorDialogs& dialogs_;
  int running_ = 0;  // handlers under way (a box or dialog of one takes events)
};

}  // namespace varsel

// Connects the window's seven send buttons to the dispatcher.
#pragma once

namespace varsel {

class MainWindowModel;
class Clock;
class ComposeUi;

// Installs the dispatcher as the window's send handler. `compose` is the window's compose
// window (the stand-in for a mail client's send dialog), or null without a window.
// An error that escapes a click is shown in the error box and the program goes on.
void InstallDispatcher(MainWindowModel& model, const Clock& clock, ComposeUi* compose);

}  // namespace varsel

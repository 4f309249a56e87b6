// The start of the desk's Qt window: the start-up both windows share, with where the Debian
// package keeps the sample OSTREL.CNF.
#pragma once

namespace varsel {

class MainWindow;
class OperatorDialogs;

// Sets the application title, tells the operator when OSTREL.CNF is missing, and runs the
// window's creation (StartWindow). False when the program must end.
bool StartMainWindow(MainWindow& window, OperatorDialogs& dialogs);

}  // namespace varsel

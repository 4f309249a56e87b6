// The start of the desk's window: the application title first, so that every box of the
// start-up is captioned «Varsel <index>», then the note about a missing OSTREL.CNF, then the
// window's creation.
#pragma once

#include <string>

namespace varsel {

class MainWindow;
class OperatorDialogs;

// Sets the application title from OSTREL.CNF in `home`, tells the operator when that file is
// missing, and runs the window's creation (the start-up reading; an error that escapes it is
// shown in the error box). False when the program must end.
bool StartMainWindow(MainWindow& window, OperatorDialogs& dialogs, const std::string& home);

}  // namespace varsel

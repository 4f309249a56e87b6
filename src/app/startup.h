// The start of the desk's window, the same in both windows: the application title first, so
// that every box of the start-up is captioned «Varsel <index>», then the note about a missing
// OSTREL.CNF, then the window's creation (the start-up reading).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace varsel {

class MainWindowModel;
class OperatorDialogs;

// Sets the application title from OSTREL.CNF in the model's configuration folder, tells the
// operator when that file is missing (`sampleWhere` ends the sentence «Образец файла с
// пояснениями…» with where the platform keeps the sample), and runs the window's creation; an
// error that escapes it is shown in the error box. False when the program must end.
bool StartWindow(MainWindowModel& model, OperatorDialogs& dialogs, std::string_view sampleWhere);

// The end of that sentence where the platform keeps its sample in one of `candidates` (the
// installed package's, a source tree's): the first of them that exists; where none does, where
// the sample comes from and how to make the file without it.
std::string SampleWhere(const std::vector<std::string>& candidates);

}  // namespace varsel

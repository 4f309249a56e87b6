// The BUFR sequence number NNN as ASCVAR.CNF keeps it, shared by the window and any number of
// varsel-batch processes of one station. A number is used once: it is reserved before its
// bulletin leaves (under an exclusive lock the advanced NNN is written to the file), and a
// delivery that fails or is cancelled gives it back (the old value is written again). When
// giving back is not possible (the file cannot be written, or another process has reserved the
// next number meanwhile) the number is skipped, never reused.
#pragma once

#include <functional>
#include <string>

namespace varsel {

class IniFile;

class SequenceStore {
 public:
  // `ascVarPath`: the ASCVAR.CNF of the station (UTF-8 path). The lock is taken on a file of
  // the same name with ".lock" appended, beside it, so that ASCVAR.CNF itself can still be
  // replaced whole by rename while it is held.
  explicit SequenceStore(std::string ascVarPath);

  const std::string& path() const { return path_; }

  // Under the lock: reads NNN and writes NNN + 1 (999 is followed by 0). Returns the number
  // reserved for the bulletin. Raises VarselError(InputOutput) with a Russian text naming the
  // file and the system's reason when the lock cannot be taken, ASCVAR.CNF is not a regular
  // file (a folder, a pipe), cannot be read or cannot be written, and VarselError(Setting)
  // when its NNN does not read (ReadSequenceNumber); the file is then unchanged and no number
  // may be used.
  unsigned Reserve();

  // Under the lock: when the file still holds the number after `reserved`, writes `reserved`
  // back and returns true. When another process has reserved since, leaves the file as it is
  // and returns false (the number is skipped). Raises as Reserve when the file cannot be
  // written: the number is then skipped too.
  bool GiveBack(unsigned reserved);

  // The window's close writing, under the lock: writes the radiosonde choice `raRa` and keeps
  // NNN as the file holds it (every advance is already there); `nnn` is written only into a
  // new file. Raises as Reserve.
  void SaveAtClose(int raRa, unsigned nnn);

  // Writes the changed file. IniFile::Save by default; tests put a failing writer here.
  std::function<void(const IniFile&)> save;

 private:
  class Lock;
  std::string path_;
};

// Refuses (raises VarselError(InputOutput) naming the file) an ASCVAR.CNF that exists but is
// not a regular file: a folder or a pipe would otherwise read as empty and restart NNN at 000.
void CheckAscVarFile(const std::string& ascVarPath);

}  // namespace varsel

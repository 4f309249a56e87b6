// Readers of the TAE-3 level table in its narrow and wide layouts: header and station check,
// cloud group, one level per line with its significance bits and normalised wind.
#pragma once

#include "sounding/reading_context.h"
#include "station/dialogs.h"
#include "station/record.h"

namespace varsel {

// Both readers read the table through ctx.File, which the loader has opened at its start, and
// append levels to rec.Levels from rec.LevelCount. They set rec.CloudGroup and
// rec.CloudGroupInvalid, and leave ctx.LastWindLevel at the index of the last stored level
// whose wind passed the normalisation (unchanged when none did).
//
// A missing station or column-heading line, another station's index and an unreadable header
// raise a VarselError; a bad level line is put to the operator (go on, stop, or cancel).
// Narrow: true when reading ended with at least one level stored; false when the operator
// cancelled or nothing was stored.
bool ReadTae3Narrow(ReadingContext& ctx, const ReadOptions& options, SoundingRecord& rec,
                    OperatorDialogs& dialogs);
// Wide: true whenever reading ended; false only when the operator cancelled.
bool ReadTae3Wide(ReadingContext& ctx, const ReadOptions& options, SoundingRecord& rec,
                  OperatorDialogs& dialogs);

}  // namespace varsel

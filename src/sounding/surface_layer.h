// Reader of the surface-layer table (".GROUND" / ".GLAYER"): merges its fixed-height lines
// into the levels already loaded from the TAE-3 table, each at its place by pressure.
#pragma once

#include <string>

#include "sounding/reading_context.h"
#include "station/dialogs.h"
#include "station/record.h"

namespace varsel {

// Opens `path` in ctx.File, reads it and closes it on every path. Inserts its lines into
// rec.Levels and keeps ctx.LastWindLevel on the topmost level with a valid wind: an insertion
// at or below that level moves it up by one, and a new level with a wind above it (or when
// there was none) becomes the top.
// Returns true when reading ended on its own (end of file, a full table, a stop chosen by the
// operator) and false when the operator cancelled it. A missing "ПРИЗЕМНЫЙ СЛОЙ" header line
// and a file that cannot be opened raise a VarselError.
// The levels go where `options` puts them (the record's array, or the high-resolution
// product's growable table, whose overflow is refused).
bool ReadSurfaceLayer(ReadingContext& ctx, const std::string& path, SoundingRecord& rec,
                      OperatorDialogs& dialogs, const ReadOptions& options = {});
// The same over `bytes` read as the file `name`.
bool ReadSurfaceLayerBytes(ReadingContext& ctx, std::string bytes, const std::string& name,
                           SoundingRecord& rec, OperatorDialogs& dialogs,
                           const ReadOptions& options = {});

}  // namespace varsel

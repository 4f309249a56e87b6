// Load step of an ascent: for TAE-3 ascents the table's layout and the surface layer's
// extension follow the sounding system; profiles have a reader of their own.
#include "sounding/load.h"

#include "sounding/level_store.h"
#include "sounding/profile.h"
#include "sounding/reading_context.h"
#include "sounding/surface_layer.h"
#include "sounding/tae3.h"
#include "util/fileio.h"
#include "util/misc.h"

namespace varsel {

bool LoadTae3AndSurface(SoundingRecord& rec, const ReadOptions& options, OperatorDialogs& dialogs) {
  const unsigned system = rec.SoundingSystem;
  // Systems 0 and 7 share one table layout, so this flag picks the reader and also rules out the
  // ".tae03" fallback.
  const bool narrow = system == 0 || system == 7;

  std::string table = FindAscentCompanion(rec.AscentPath, ".tae3");
  if (table.empty()) {
    if (narrow) {
      dialogs.Message("Нет файла tae3!");
      return false;
    }
    table = FindAscentCompanion(rec.AscentPath, ".tae03");
    if (table.empty()) {
      dialogs.Message("Нет файлов tae3/tae03!");
      return false;
    }
  }

  rec.RadiosondeType = options.radiosondeType;
  LevelStore levels(rec, options);
  // `levels` holds no rows of its own: it works on the record's array or on the table lent through
  // `options`. Emptying it keeps rows of an earlier load out, and its count at the end covers what
  // the readers stored there.
  levels.Clear();
  ReadingContext ctx;
  ctx.LastWindLevel = -1;
  {
    ctx.Open(table);
    // Closes the table on a normal end, on the early return and on an exception, and does so
    // before `ctx` goes on to the surface reader.
    struct CloseOnExit {
      ReadingContext& c;
      ~CloseOnExit() { c.Close(); }
    } closer{ctx};
    const bool read = narrow ? ReadTae3Narrow(ctx, options, rec, dialogs)
                                  : ReadTae3Wide(ctx, options, rec, dialogs);
    if (!read) return false;
  }

  const std::string surface =
      FindAscentCompanion(rec.AscentPath, system >= 1 && system <= 6 ? ".GROUND" : ".GLAYER");
  if (surface.empty()) {
    Answer a = dialogs.Question(QuestionId::NoSurfaceLayer,
        "Продолжить формирование BUFR?\rДа-продолжить без приземного слоя?!\rНет-прекратить",
        "Нет файла GLAYER(LAYER)!", Buttons::YesNo, Icon::Question);
    // Any answer but Yes stops the load, although the levels are already in the table.
    if (a != Answer::Yes) return false;
  } else if (!ReadSurfaceLayer(ctx, surface, rec, dialogs, options)) {
    // A false return is only reported: the load still marks the wind top and returns true.
    dialogs.Message("Ошибка чтения GLAYER(LAYER)!");
  }

  // Level 0 is the surface; a wind top there would tell the encoder nothing.
  if (ctx.LastWindLevel > 0 && static_cast<size_t>(ctx.LastWindLevel) < levels.Count()) {
    // The test runs after the surface reader, against the final count: with 120 levels, index 119
    // is marked and 120 is skipped. The -1 set at the start means no wind level and fails the
    // first comparison.
    levels[static_cast<size_t>(ctx.LastWindLevel)].Sig |= sfWindTop;
  }
  return true;
}

bool LoadSounding(SoundingRecord& rec, const ReadOptions& options, OperatorDialogs& dialogs) {
  switch (rec.SoundingSystem) {
    case 0: case 1: case 4: case 6: case 7:
      return LoadTae3AndSurface(rec, options, dialogs);
    case 2: case 3: case 5:
      return ReadProfile(rec, options, dialogs);
    default:
      return false;
  }
}

std::string FindAscentFile(const SoundingRecord& rec, std::string_view ext,
                           std::string_view fallbackExt) {
  std::string found = FindAscentCompanion(rec.AscentPath, ext);
  if (found.empty() && rec.SoundingSystem >= 1 && rec.SoundingSystem <= 6) {
    // For systems 0 and 7 a missing `ext` file is final, even if a `fallbackExt` file exists.
    found = FindAscentCompanion(rec.AscentPath, fallbackExt);
  }
  return found;
}

}  // namespace varsel

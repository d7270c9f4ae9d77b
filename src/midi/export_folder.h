// The export folder: the mix, a WAV file per stem under "stems", the loop as "loop.mid" and the
// project as "project.json", so a producer can rebuild the loop elsewhere or open it again.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "catalog/catalog.h"
#include "midi/render_result.h"
#include "model/loop.h"

namespace km {

// A stem's name as a file name (without ".wav"): only letters (any script), digits, "_", "-" and
// inner spaces survive, so it never holds a separator or "..". Empty becomes "stem".
std::string stemFileName(std::string_view stemName);

// Writes the folder from a finished render of `loop` (the rendered song). `project` is the MIDI
// file's note source and the content of "project.json"; without it `loop` is both. The folder is
// made inside its parent, the folder the user chose; neither it nor its "stems" is followed when
// it is a symbolic link (an error that names the link, and nothing is written). Files of the
// same names are replaced, others stay (a link in a file's place is replaced, not followed). Each
// file appears whole or not at all; the first failure ends the export with `error` naming what
// could not be written, and what was written stays.
bool writeExportFolder(const OfflineRender& render, const Loop& loop, const Loop* project,
                       const std::string& folderUtf8, std::string& error);

// Renders a loop at a rate (the offline render with its catalog bound in).
using LoopRenderer = std::function<OfflineRender(const Loop& loop, int rate)>;

// The whole export: checks that the render fits (before anything is made), creates the folder
// and its "stems", renders `loop` at `rate` and writes the files as above.
bool exportLoopFolder(const Loop& loop, const LoopRenderer& render, const std::string& folderUtf8, int rate,
                      const Loop* project, std::string& error);

// The same with the offline render of `loop` from `catalog`.
bool exportLoopFolder(const Loop& loop, const Catalog& catalog, const std::string& folderUtf8, int rate,
                      const Loop* project, std::string& error);

// The export of the project as a whole: its song (arranged, in song mode with its sections) rendered and written, the project itself as the
// MIDI file's note source and as "project.json".
bool exportProjectFolder(const Loop& project, const Catalog& catalog, const std::string& folderUtf8, int rate,
                         std::string& error);

}  // namespace km

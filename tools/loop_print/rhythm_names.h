// A part's rhythm name as the generator leaves it ("8ths+acc", "2-4+bb", "high_ear_candy_sparse:
// ear_candy+acc") read back into the figure it was made from and the marks the passes added.
#pragma once

#include <string>
#include <vector>

#include "rules/style_part.h"

namespace km::looptext {

// The rhythm without the marks generator passes append: "2-4+ghost+acc" is "2-4+ghost" when the
// part has a written figure of that name, "2-4" when it has "2-4" only. `written` lists the part's
// figure names (empty for a part with no written figures: every mark is then taken off).
std::string figureName(const std::string& rhythm, const std::vector<std::string>& written);

// The names of a part's written figures, in their written order.
std::vector<std::string> figureNames(const std::vector<Pattern>& patterns);

// Whether the rhythm plays the backbeat figures a style's parts share under the rule pack.
bool playsSharedBackbeat(const std::string& rhythm);

// The rhythm as a reader of the printout wants it: the figure's name, then what the passes did
// in words ("2-4, ghost notes, accented"; "high_ear_candy_sparse, as ear candy, accented").
std::string rhythmText(const std::string& rhythm, const std::vector<std::string>& written);

}  // namespace km::looptext

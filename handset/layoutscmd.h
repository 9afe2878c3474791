// handset layouts: the screen layout templates of talkres, listed and drawn.
#pragma once

#include <string>
#include <vector>

//   layouts [--module NAME] [--out DIR] [TEMPLATE...]
// Lists the RT_DIALOG templates of the module (talkres.dll by default, found
// in the image's \Windows): id, family, size and item count, one a line.
// With --out, writes DIR/<id>.svg for each listed template (one labelled box
// per control; parked controls beside the screen; hidden ones dashed) and
// DIR/contact-sheet.svg with all of them. Returns 0, 1 when the module or a
// named template is missing, 2 for bad arguments.
int RunLayoutsCommand(const std::vector<std::string> &args);

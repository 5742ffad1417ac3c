// Renders the main dialog and the About box to PNG files, for the README.
#pragma once

#include <QString>

// Writes velmora-main.png, velmora-diff.png (the comparison field filled),
// velmora-counting.png (the status line of a running count) and
// velmora-about.png into `folder`, with the dialog font at the size
// SetDialogFontPointSize gave. Needs a QApplication; works on the offscreen
// platform. False if a file could not be written.
bool RenderScreenshots(const QString& folder);

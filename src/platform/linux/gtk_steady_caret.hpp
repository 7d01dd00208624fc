#pragma once

#include <gtk/gtk.h>

namespace nomari::platform::gtk {

// Where the desktop turned the caret's blinking off, shows the page's caret
// just as steady without WebKitGTK redrawing it at every frame.
//
// WebKitGTK 2.50 redraws a focused text field at frame rate for as long as
// it keeps the focus when GTK's `gtk-cursor-blink` is off: the web process
// and the view's display link each wake about 60 times a second, several
// per cent of a core, where a blinking caret costs a redraw per blink
// (docs/webkit-on-linux.md). Blinking on with a period of days shows the
// same steady caret, and WebKit then draws it once.
//
// Blinking that is on is left as the desktop sets it. The replacement is
// made again if the desktop turns blinking off later; once made, it holds
// for the rest of the process, so turning blinking back on shows from the
// next start (GTK prefers a program's own values to the desktop's).
void stop_steady_caret_redraws(GtkSettings* settings);

}

#pragma once

// Direct save on X11: a file manager that takes a drop of our entries names the file it wants,
// and the window downloads into that folder itself. The entries are not files on this computer
// yet, so a drop cannot carry them as file links; this is how a file manager asks instead.
// Elsewhere (Wayland, Windows) nothing is offered and a drag out of the window does nothing.

#include <QString>

namespace directsave {

// The drag's type that offers it, and the property where the two sides leave the name.
inline constexpr char Type[] = "XdndDirectSave0";

bool available();

// Leaves NAME (the suggested file name) where the drop target reads it. Call it once the drag is
// under way: it goes on the window that owns the drag.
void offerName(const QString &name);

// The local folder of the file the drop target asked for, or an empty string when it named none
// or something that is not a folder here.
QString chosenFolder();

// Takes the name away again once the drag is over.
void withdraw();

} // namespace directsave

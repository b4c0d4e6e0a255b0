#pragma once
// What assistive technology (a screen reader, through the desktop's accessibility bus) is told
// about the window beyond what Qt's widgets tell by themselves.

class QLabel;
class QWidget;
struct QMetaObject;

namespace orvane {

// Makes the player's window, of the class `window` describes, report the role of a top-level
// window (a frame) instead of the plain widget's "filler". Qt keeps the first interface it
// makes for a widget, so this runs before anything can ask for the window's: first thing in its
// constructor.
void InstallWindowRole(const QMetaObject& window);

// Gives `view` the text of the label above it as its name, and ties the label to it.
void NameAfterLabel(QWidget* view, QLabel* label);

}  // namespace orvane

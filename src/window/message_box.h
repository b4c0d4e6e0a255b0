#pragma once
// The player's message boxes: modal to the application, one OK button, plain text in which a
// '\r' (or '\n') is a line break.

#include <QMessageBox>
#include <QString>

class QWidget;

namespace orvane {

// The width a window of this caption needs for a window manager to show its title whole.
int TitleBarWidth(const QString& caption);

// Shows the box, at least as wide as its caption needs, and returns when the user has closed it.
// Ticks go on meanwhile.
void ShowMessage(QWidget* parent, const QString& caption, const QString& text,
                 QMessageBox::Icon icon = QMessageBox::NoIcon);

}  // namespace orvane

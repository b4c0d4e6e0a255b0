#pragma once
// The player's message boxes: modal to the application, one OK button, plain text in which a
// '\r' (or '\n') is a line break.

#include <QMessageBox>
#include <QString>

class QWidget;

namespace orvane {

// Shows the box and returns when the user has closed it. Ticks go on meanwhile.
void ShowMessage(QWidget* parent, const QString& caption, const QString& text,
                 QMessageBox::Icon icon = QMessageBox::NoIcon);

}  // namespace orvane

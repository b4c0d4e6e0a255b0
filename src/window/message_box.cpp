#include "window/message_box.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QGridLayout>
#include <QSpacerItem>

namespace orvane {

int TitleBarWidth(const QString& caption) {
  // The window manager draws the title in a font of its own, often bold and larger than ours,
  // beside an icon and three buttons: the caption's width in a bold title font with a fifth to
  // spare, and room for the rest.
  QFont font = QApplication::font("QMdiSubWindowTitleBar");
  font.setBold(true);
  constexpr int kDecorations = 160;
  return QFontMetrics(font).horizontalAdvance(caption) * 6 / 5 + kDecorations;
}

void ShowMessage(QWidget* parent, const QString& caption, const QString& text,
                 QMessageBox::Icon icon) {
  QString shown = text;
  shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  // A box that comes before the window is shown (the scan's warning) is centred on the screen,
  // not over the spot where the window has not appeared yet.
  QWidget* owner = parent != nullptr && parent->isVisible() ? parent : nullptr;
  QMessageBox box(icon, caption, shown, QMessageBox::Ok, owner);
  box.setTextFormat(Qt::PlainText);  // track names may hold '<' or '&'
  // Qt sizes a box for its text, and leaves the title only 50 pixels beyond its own width: a
  // window manager then cuts a short box's title ("orvan...layer"). A spacer across the box's
  // grid keeps it as wide as its title needs.
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
    grid->addItem(new QSpacerItem(TitleBarWidth(caption), 0, QSizePolicy::Minimum),
                  grid->rowCount(), 0, 1, grid->columnCount());
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

}  // namespace orvane

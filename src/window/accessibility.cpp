#include "window/accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>

#include "window/main_window.h"

namespace orvane {

namespace {

// Asked for each class of an object, the most derived first, before Qt's own factories are
// asked for the base classes; so TForm1 gets its role here and every other widget keeps Qt's.
QAccessibleInterface* WindowInterface(const QString& className, QObject* object) {
  if (className != QLatin1String(TForm1::staticMetaObject.className()) || !object->isWidgetType())
    return nullptr;
  return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
}

}  // namespace

void InstallWindowRole() {
  QAccessible::installFactory(WindowInterface);  // installing it again changes nothing
}

void NameAfterLabel(QWidget* view, QLabel* label) {
  view->setAccessibleName(label->text());
  label->setBuddy(view);
}

}  // namespace orvane

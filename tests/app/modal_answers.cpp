/*
 * Answers the message boxes and file dialogs that the code under test opens, so that it runs
 * without a person. A test queues its answers first; an application-wide event filter then catches
 * each such window as it is shown, records it in seen_ and takes the next answer from the queue
 * for its kind. The answer runs from a timer, because the window is still being shown when the
 * filter sees it. With an empty queue a box gets OK and a file dialog is cancelled.
 */
#include "modal_answers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace orvane::test {

namespace {

bool PlayerWindowShown() {
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window->objectName() == QLatin1String("Form1") && window->isVisible()) return true;
  return false;
}

}  // namespace

FileDialogAction ChooseFile(const QString& path) {
  return [path](QFileDialog& dialog) {
    auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (name != nullptr) name->setText(path);
    // Called by name because accept is protected in QFileDialog.
    QMetaObject::invokeMethod(&dialog, "accept");  // what its OK button runs
    // A dialog still open has turned the path down; closing it keeps the test from hanging in its
    // loop.
    if (dialog.isVisible()) dialog.reject();
  };
}

FileDialogAction ChooseFileWithFilter(const QString& path, const QString& filter) {
  return [path, filter](QFileDialog& dialog) {
    // Through the combo box, as a user picks it, so the dialog's own reaction runs.
    auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    const int index = types != nullptr ? types->findText(filter) : -1;
    // A filter the dialog does not offer gives -1 and leaves the current one in place.
    if (index >= 0) {
      types->setCurrentIndex(index);
      // Qt sends these two signals only for a user's choice, not for setCurrentIndex, so they are
      // sent by hand.
      emit types->activated(index);
      emit types->textActivated(filter);
    }
    ChooseFile(path)(dialog);
  };
}

FileDialogAction CancelDialog() {
  return [](QFileDialog& dialog) { dialog.reject(); };
}

ModalAnswers::ModalAnswers() {
  // Needs the QApplication to exist already.
  qApp->installEventFilter(this);
}

ModalAnswers::~ModalAnswers() {
  qApp->removeEventFilter(this);
}

void ModalAnswers::AnswerBox(QMessageBox::StandardButton button, int afterMs) {
  boxAnswers_.push_back({button, afterMs});
}

void ModalAnswers::AnswerFileDialog(FileDialogAction action) {
  dialogActions_.push_back(std::move(action));
}

std::vector<SeenModal> ModalAnswers::boxes() const {
  std::vector<SeenModal> result;
  for (const SeenModal& modal : seen_)
    if (!modal.isFileDialog) result.push_back(modal);
  return result;
}

bool ModalAnswers::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Show && watched->isWidgetType()) {
    auto* window = static_cast<QWidget*>(watched);
    if (window->isWindow() && (qobject_cast<QMessageBox*>(window) != nullptr ||
                               qobject_cast<QFileDialog*>(window) != nullptr))
      Answer(window);
  }
  return QObject::eventFilter(watched, event);
}

void ModalAnswers::Answer(QWidget* window) {
  SeenModal modal;
  modal.objectName = window->objectName();
  modal.title = window->windowTitle();
  modal.mainWindowShown = PlayerWindowShown();
  for (QWidget* other : QApplication::topLevelWidgets())
    if (other != window && other->isVisible() && qobject_cast<QMessageBox*>(other) != nullptr)
      ++modal.otherBoxesShown;
  if (auto* box = qobject_cast<QMessageBox*>(window)) {
    modal.text = box->text();
    modal.icon = box->icon();
    modal.buttons = box->standardButtons();
    const BoxAnswer answer =
        boxAnswers_.empty() ? BoxAnswer{QMessageBox::Ok, 0} : boxAnswers_.front();
    if (!boxAnswers_.empty()) boxAnswers_.pop_front();
    seen_.push_back(modal);
    QPointer<QMessageBox> target(box);
    // Answered from the box's own loop once it runs, as a click would be.
    const std::size_t index = seen_.size() - 1;
    // The record is reached by its index, which still fits after seen_ has grown. With the box as
    // context, Qt drops the timer if the box is destroyed first.
    QTimer::singleShot(answer.afterMs, box, [this, target, answer, index] {
      if (!target) return;
      seen_[index].geometry = target->frameGeometry();  // where it stands once shown
      QAbstractButton* button = target->button(answer.button);
      // A box without the wanted button gets its default one, and failing that is rejected, so its
      // loop still ends.
      if (button == nullptr) button = target->defaultButton();
      if (button != nullptr)
        button->click();
      else
        target->reject();
    });
    return;
  }
  auto* dialog = qobject_cast<QFileDialog*>(window);
  modal.isFileDialog = true;
  seen_.push_back(modal);
  // Copied out before the pop, which destroys the queued one.
  FileDialogAction action = dialogActions_.empty() ? CancelDialog() : dialogActions_.front();
  if (!dialogActions_.empty()) dialogActions_.pop_front();
  QPointer<QFileDialog> target(dialog);
  QTimer::singleShot(0, dialog, [target, action] {
    if (target) action(*target);
  });
}

}  // namespace orvane::test

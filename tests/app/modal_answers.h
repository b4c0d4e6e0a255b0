#pragma once
// Answers the message boxes and file dialogs a window opens, so a test can drive handlers that
// open them as a user would. Every modal window is seen once, when it is shown: a message box
// is answered with the next queued button (OK when none is queued), a file dialog by the next
// queued action (cancelled when none is queued). Each answer runs inside the box's own event
// loop, as the user's click would.

#include <deque>
#include <functional>
#include <vector>

#include <QFileDialog>
#include <QMessageBox>
#include <QObject>
#include <QString>

namespace orvane::test {

struct SeenModal {
  bool isFileDialog = false;
  QString objectName;
  QString title;
  QString text;  // a box's text
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
  bool mainWindowShown = false;  // the player's window was visible when this one appeared
  int otherBoxesShown = 0;       // message boxes already open when this one appeared
  QRect geometry;                // a box's place on the screen while it was open
};

using FileDialogAction = std::function<void(QFileDialog&)>;

// Types `path` into the dialog's name field and accepts, as pressing its OK button does (the
// overwrite question, if any, comes up and is answered from the queue). When the dialog is
// still open afterwards (the overwrite was refused), it is cancelled.
FileDialogAction ChooseFile(const QString& path);
// Selects the filter entry `filter`, then does as ChooseFile.
FileDialogAction ChooseFileWithFilter(const QString& path, const QString& filter);
FileDialogAction CancelDialog();

class ModalAnswers : public QObject {
 public:
  ModalAnswers();
  ~ModalAnswers() override;

  // Queues the answer to the next box; `afterMs` keeps the box open that long first (ticks go
  // on behind it meanwhile).
  void AnswerBox(QMessageBox::StandardButton button, int afterMs = 0);
  void AnswerFileDialog(FileDialogAction action);

  const std::vector<SeenModal>& seen() const { return seen_; }
  std::vector<SeenModal> boxes() const;  // the message boxes only
  void Clear() { seen_.clear(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Answer(QWidget* window);

  struct BoxAnswer {
    QMessageBox::StandardButton button;
    int afterMs;
  };
  std::deque<BoxAnswer> boxAnswers_;
  std::deque<FileDialogAction> dialogActions_;
  std::vector<SeenModal> seen_;
};

}  // namespace orvane::test

// ModalAnswers itself: a box or dialog that a test did not expect must fail that test at once
// and name what it met, not leave it waiting for a click. The functions named "unexpected..."
// fail by design; CTest runs each on its own and passes it only when its output names the box
// as the failure, within a timeout far below the one a hang would run into.

#include <QApplication>
#include <QFileDialog>
#include <QTest>

#include "window/message_box.h"
#include "support/qt/modal_answers.h"

using namespace orvane;
using namespace orvane::test;

namespace {

void ShowSurprise() {
  ShowMessage(nullptr, QStringLiteral("Surprise"), QStringLiteral("Nobody expects this box"));
}

int RunLoadDialog() {
  QFileDialog dialog;
  dialog.setObjectName(QStringLiteral("OpenDialog1"));
  dialog.setWindowTitle(QStringLiteral("Load list"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  return dialog.exec();
}

}  // namespace

class ModalAnswersTest : public QObject {
  Q_OBJECT

 private slots:
  void unexpectedBoxWithoutModalAnswers();
  void unexpectedDialogWithoutModalAnswers();
  void unexpectedBoxWithNothingQueued();
  void queuedAnswersAreExpected();
  void unqueuedBoxGetsOkWhenThatIsAllowed();
};

void ModalAnswersTest::unexpectedBoxWithoutModalAnswers() {
  ShowSurprise();
  // The box was closed, so the test got here and goes on to its end.
  QVERIFY(QApplication::activeModalWidget() == nullptr);
}

void ModalAnswersTest::unexpectedDialogWithoutModalAnswers() {
  QCOMPARE(RunLoadDialog(), int(QDialog::Rejected));
}

void ModalAnswersTest::unexpectedBoxWithNothingQueued() {
  ModalAnswers answers(UnqueuedModals::kFail);
  answers.AnswerBox(QMessageBox::Ok);
  ShowSurprise();  // takes the queued answer
  ShowSurprise();  // has none
  QCOMPARE(answers.boxes().size(), std::size_t(2));
}

void ModalAnswersTest::queuedAnswersAreExpected() {
  ModalAnswers answers(UnqueuedModals::kFail);
  answers.AnswerBox(QMessageBox::Ok);
  answers.AnswerFileDialog(CancelDialog());
  ShowSurprise();
  QCOMPARE(RunLoadDialog(), int(QDialog::Rejected));
  QCOMPARE(answers.seen().size(), std::size_t(2));
  QCOMPARE(answers.boxes().at(0).title, QStringLiteral("Surprise"));
  QCOMPARE(answers.seen().at(1).objectName, QStringLiteral("OpenDialog1"));
}

void ModalAnswersTest::unqueuedBoxGetsOkWhenThatIsAllowed() {
  ModalAnswers answers;
  ShowSurprise();
  QCOMPARE(RunLoadDialog(), int(QDialog::Rejected));  // an unqueued dialog is cancelled
  QCOMPARE(answers.boxes().size(), std::size_t(1));
  QCOMPARE(answers.boxes().at(0).text, QStringLiteral("Nobody expects this box"));
}

QTEST_MAIN(ModalAnswersTest)
#include "modal_answers_test.moc"

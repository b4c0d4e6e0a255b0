#pragma once
// The whole text of an item that its view shows cut short ("abc_long_na…"), as a tool tip when
// the pointer rests on it. Items shown whole get none.

#include <QObject>

class QAbstractItemView;

namespace orvane {

class ElidedToolTips : public QObject {
 public:
  // A child of `view`, watching its viewport's tool tip requests.
  explicit ElidedToolTips(QAbstractItemView* view);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QAbstractItemView* view_;
};

}  // namespace orvane

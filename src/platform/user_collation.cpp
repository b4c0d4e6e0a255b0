#include "platform/user_collation.h"

#include <QCollator>
#include <QLocale>
#include <QString>

namespace orvane::locale_text {

namespace {

// The collator is built once per thread: sorting a group calls the comparison many times, and a
// QCollator is neither cheap to set up nor safe to share between threads.
const QCollator& UserCollator() {
  thread_local const QCollator collator = [] {
    QCollator made(QLocale::system());
    made.setCaseSensitivity(Qt::CaseInsensitive);
    return made;
  }();
  return collator;
}

// Every code unit kept: QString::fromStdU16String would drop a leading U+FEFF.
QString AsQString(const std::u16string& text) {
  return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

}  // namespace

int CollateIgnoringCase(const std::u16string& a, const std::u16string& b) {
  return UserCollator().compare(AsQString(a), AsQString(b));
}

}  // namespace orvane::locale_text

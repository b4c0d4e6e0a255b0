/*
 * Parses in two passes: ParseDbusText first sorts the lines into headers and the argument lines
 * under each, then a Reader walks each message's lines and builds its values, calling itself for
 * nested ones. Entry and Keys search the resulting trees.
 */
#include "support/qt/dbus_text.h"

#include <QStringList>

namespace orvane::test {

namespace {

struct Opening {
  const char* start;  // how the value's first line reads
  const char* type;
  const char* end;  // the line that closes it
};
constexpr Opening kOpenings[] = {
    {"array [", "array", "]"}, {"dict entry(", "dict entry", ")"}, {"struct {", "struct", "}"}};

// Types printed in two words.
const QStringList kTwoWordTypes{QStringLiteral("object path"), QStringLiteral("unix fd")};

class Reader {
 public:
  explicit Reader(const QStringList& lines) : lines_(lines) {}

  bool AtEnd() const { return at_ >= lines_.size(); }
  QString Peek() const { return lines_[at_].trimmed(); }

  // The value that begins with `first` (the rest of the current line), and the lines it spans.
  DbusValue Value(QString first) {
    // Steps past the line `first` came from, so that a nested call starts on the line after it.
    ++at_;
    while (first.startsWith(QStringLiteral("variant "))) first = first.mid(8).trimmed();
    // The lines array [, dict entry(, string "Volume", variant double 1, ) and ] give one array
    // holding one dict entry, whose two items are the string Volume and the double 1.
    for (const Opening& opening : kOpenings) {
      if (first != QLatin1String(opening.start)) continue;
      DbusValue value{QString::fromLatin1(opening.type), {}, {}};
      while (!AtEnd() && Peek() != QLatin1String(opening.end)) value.items.push_back(Value(Peek()));
      // In text cut off before the closing line this moves beyond the end, which AtEnd allows for
      // by comparing with >=.
      ++at_;  // the closing line
      return value;
    }
    for (const QString& type : kTwoWordTypes)
      if (first.startsWith(type + QLatin1Char(' ')))
        return {type, Unquoted(first.mid(type.size() + 1)), {}};
    // Only the first space splits, so a string keeps its own spaces: string "a b" gives the type
    // string and the text a b.
    const qsizetype space = first.indexOf(QLatin1Char(' '));
    if (space < 0) return {first, {}, {}};
    return {first.left(space), Unquoted(first.mid(space + 1)), {}};
  }

 private:
  static QString Unquoted(const QString& text) {
    // The size check keeps a lone quote from counting as both the opening and the closing one.
    if (text.size() >= 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"')))
      return text.mid(1, text.size() - 2);
    return text;
  }

  QStringList lines_;
  qsizetype at_ = 0;
};

}  // namespace

bool DbusMessage::IsSignal(const QString& member) const {
  // With "member=" in the compared ending the name must match whole: "Changed" does not match a
  // header ending in member=PropertiesChanged.
  return header.startsWith(QStringLiteral("signal ")) &&
         header.endsWith(QStringLiteral("member=") + member);
}

std::vector<DbusMessage> ParseDbusText(const QString& text) {
  std::vector<DbusMessage> messages;
  // A message's header starts in the first column, its arguments are indented.
  std::vector<QStringList> bodies;
  for (const QString& line : text.split(QLatin1Char('\n'))) {
    if (line.trimmed().isEmpty()) continue;
    if (!line.startsWith(QLatin1Char(' '))) {
      // Both vectors grow together, so bodies[i] belongs to messages[i]. Indented lines before the
      // first header have no message and are dropped.
      messages.push_back({line, {}});
      bodies.emplace_back();
    } else if (!bodies.empty()) {
      bodies.back() << line;
    }
  }
  for (std::size_t i = 0; i < messages.size(); ++i) {
    Reader reader(bodies[i]);
    while (!reader.AtEnd()) messages[i].arguments.push_back(reader.Value(reader.Peek()));
  }
  return messages;
}

std::optional<DbusValue> Entry(const DbusValue& dictionary, const QString& key) {
  // Keys are compared by text whatever their type, and the first match wins.
  for (const DbusValue& entry : dictionary.items)
    if (entry.items.size() == 2 && entry.items[0].text == key) return entry.items[1];
  return std::nullopt;
}

std::vector<QString> Keys(const DbusValue& dictionary) {
  std::vector<QString> keys;
  for (const DbusValue& entry : dictionary.items)
    if (!entry.items.empty()) keys.push_back(entry.items[0].text);
  return keys;
}

}  // namespace orvane::test

#pragma once
// Reads what dbus-send --print-reply and dbus-monitor print: a header line per message, then its
// arguments, one value a line, indented, with arrays, dict entries and structs spread over
// several lines. Variants are unwrapped: a value is known by its own type ("int64", "object
// path", ...), which is what a test of the wire types needs.

#include <optional>
#include <vector>

#include <QString>

namespace orvane::test {

struct DbusValue {
  QString type;                  // "string", "int64", "boolean", "object path", "array", ...
  QString text;                  // a scalar's value as printed, a string without its quotes
  std::vector<DbusValue> items;  // an array's elements; a dict entry's key and value
};

struct DbusMessage {
  QString header;  // "signal time=... member=PropertiesChanged", "method return ..."
  std::vector<DbusValue> arguments;

  bool IsSignal(const QString& member) const;
};

std::vector<DbusMessage> ParseDbusText(const QString& text);

// In an array of dict entries (an a{sv}, say), the value under `key`.
std::optional<DbusValue> Entry(const DbusValue& dictionary, const QString& key);
// The keys of such an array, in order.
std::vector<QString> Keys(const DbusValue& dictionary);

}  // namespace orvane::test

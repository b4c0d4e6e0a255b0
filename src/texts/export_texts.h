#pragma once
// An export's failures in words, for the export command and the window alike.

#include <string>

#include "export/exporter.h"

namespace orvane {

// An export's failure in words, one line, as UTF-8 text:
// "abc/abc_01.flac: track abc_01: File not found".
std::string ExportFailureText(const ExportFailure& failure);

}  // namespace orvane

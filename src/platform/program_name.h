#pragma once
// The program's name, as the title bar, the About box and the sound system show it.

namespace orvane {

inline constexpr char kProgramName[] = "Orvane soundtrack player";

}  // namespace orvane

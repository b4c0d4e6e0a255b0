// Which sound systems Open tries, and what it says when none opens. Each case runs on a machine
// with no sound at all: the environment of a private sound server that is never started (no
// PulseAudio or PipeWire server answers, ALSA has no device).
#include <SDL.h>
#include <gtest/gtest.h>

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "playback/output/wave_out.h"
#include "support/scoped_variable.h"
#include "support/sound_server.h"

namespace orvane {
namespace {

const std::vector<std::string> kSoundSystems = {"pipewire", "pulseaudio", "alsa", "jack"};

// The sound systems of that list that this SDL was built with.
std::vector<std::string> BuiltInSystems() {
  std::vector<std::string> built;
  for (const std::string& system : kSoundSystems)
    for (int i = 0; i < SDL_GetNumAudioDrivers(); ++i)
      if (system == SDL_GetAudioDriver(i)) built.push_back(system);
  return built;
}

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

struct ChoiceCase {
  const char* name;
  std::optional<std::string> sdlAudioDriver;  // none: unset
  std::string reasonStart;                    // "": any
  bool namesEverySystem;  // every built-in sound system is named once, as "name: "
};

// Names the case in the test list.
void PrintTo(const ChoiceCase& c, std::ostream* out) {
  *out << c.name;
}

class SoundSystemChoiceTest : public testing::TestWithParam<ChoiceCase> {};

TEST_P(SoundSystemChoiceTest, TheReasonNamesWhatWasTriedAndWhy) {
  const ChoiceCase& c = GetParam();
  test::SoundServer nothing(test::SoundServerKind::kPipeWire);  // its folders only, never started
  std::optional<std::string> reason;
  std::optional<std::string> again;
  WaveOut device;
  {
    test::ScopedVariable driver("SDL_AUDIODRIVER", std::nullopt);
    // Set by hand: the case of a variable set but empty, which ScopedVariable would unset.
    if (c.sdlAudioDriver) setenv("SDL_AUDIODRIVER", c.sdlAudioDriver->c_str(), 1);
    reason = device.Open("orvane tests");
    // A second try goes the same way: no choice of the first is left behind.
    again = device.Open("orvane tests");
  }

  ASSERT_TRUE(reason.has_value()) << "opened a device on a machine with no sound";
  std::printf("reason: %s\n", reason->c_str());
  EXPECT_FALSE(device.IsOpen());
  EXPECT_EQ(reason->rfind(c.reasonStart, 0), 0u) << *reason;
  for (const std::string& system : BuiltInSystems())
    EXPECT_EQ(Count(*reason, system + ": "), c.namesEverySystem ? 1u : 0u)
        << system << " in: " << *reason;
  EXPECT_EQ(again, reason);
  // Each system was really tried: SDL's drivers fail in words of their own.
  std::vector<std::string> reasons;
  for (std::size_t from = 0; from < reason->size();) {
    const std::size_t end = std::min(reason->find('\n', from), reason->size());
    const std::string part = reason->substr(from, end - from);
    reasons.push_back(part.substr(part.find(": ") + 2));
    from = end + 1;
  }
  // One line per system, each named once: SDL's own prefix ("ALSA: ") is not repeated.
  for (const std::string& line : reasons)
    for (const std::string& system : BuiltInSystems())
      EXPECT_NE(strncasecmp(line.c_str(), (system + ":").c_str(), system.size() + 1), 0)
          << system << " twice in: " << *reason;
  // When SDL's own choice opens nothing, the systems follow in the order they are tried:
  // PipeWire before PulseAudio, so a machine that runs PipeWire without its PulseAudio layer
  // still plays (the first line is SDL's own choice, wherever that falls in the order).
  if (c.namesEverySystem) {
    std::vector<std::string> fallbacks;
    for (std::size_t from = reason->find('\n'); from != std::string::npos;
         from = reason->find('\n', from + 1))
      fallbacks.push_back(reason->substr(from + 1, reason->find(": ", from + 1) - from - 1));
    std::vector<std::string> expected;
    for (const std::string& system : BuiltInSystems())
      if (reason->rfind(system + ": ", 0) != 0 &&
          reason->find("; " + system + ": ") == std::string::npos)
        expected.push_back(system);
    EXPECT_EQ(fallbacks, expected) << *reason;
  }
  std::sort(reasons.begin(), reasons.end());
  EXPECT_EQ(std::adjacent_find(reasons.begin(), reasons.end()), reasons.end()) << *reason;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SoundSystemChoiceTest,
    testing::Values(ChoiceCase{"Unset", std::nullopt, "", true},
                    ChoiceCase{"EmptyIsUnset", std::string(), "", true},
                    ChoiceCase{"PipeWireAlone", std::string("pipewire"),
                               "pipewire (set in SDL_AUDIODRIVER): ", false},
                    ChoiceCase{"UnknownAlone", std::string("orvane_no_such_driver"),
                               "orvane_no_such_driver (set in SDL_AUDIODRIVER): ", false}),
    [](const testing::TestParamInfo<ChoiceCase>& info) { return info.param.name; });

}  // namespace
}  // namespace orvane

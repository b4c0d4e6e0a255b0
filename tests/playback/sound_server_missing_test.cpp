// What a test of a sound server says when the server cannot run here: which programs and
// packages are missing, except on a PipeWire desktop, where PulseAudio's own server is missing
// on purpose and installing it would remove PipeWire's audio.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/scoped_variable.h"
#include "support/sound_server.h"
#include "support/temp_dir.h"

namespace orvane::test {
namespace {

const std::vector<std::string> kPulseAudio{"pulseaudio", "pactl", "parec"};
const std::vector<std::string> kPipeWire{
    "pipewire", "wireplumber", "pw-cli",         "pw-metadata", "pw-record",
    "pw-dump",  "dbus-daemon", "pipewire-pulse", "pactl",       "parec"};

struct MissingCase {
  const char* what;
  std::vector<std::string> installed;
  SoundServerKind kind;
  std::string says;  // part of the line; empty: the server can run
  std::string neverSays;
};

TEST(SoundServerMissing, SaysWhatToDoOnlyWhereSomethingShouldBeDone) {
  const MissingCase cases[] = {
      {"PulseAudio's server on a PipeWire desktop", kPipeWire, SoundServerKind::kPulseAudio,
       "Nothing needs doing", "install pulseaudio"},
      {"PulseAudio's server on a bare machine",
       {},
       SoundServerKind::kPulseAudio,
       "install pulseaudio pulseaudio-utils",
       "Nothing needs doing"},
      {"PulseAudio's tools missing beside PipeWire's server",
       {"pulseaudio"},
       SoundServerKind::kPulseAudio,
       "install pulseaudio-utils",
       "Nothing needs doing"},
      {"PulseAudio's server where it is installed", kPulseAudio, SoundServerKind::kPulseAudio, "",
       ""},
      {"PipeWire's server on a PipeWire desktop", kPipeWire, SoundServerKind::kPipeWire, "", ""},
  };
  for (const MissingCase& c : cases) {
    TempDir bin;
    for (const std::string& program : c.installed) {
      bin.WriteFile(program, "#!/bin/sh\n");
      chmod(bin.At(program).c_str(), 0755);
    }
    ScopedVariable path("PATH", bin.path());
    const std::string missing = SoundServer::Missing(c.kind);
    if (c.says.empty()) {
      EXPECT_EQ(missing, "") << c.what;
      continue;
    }
    EXPECT_NE(missing.find(c.says), std::string::npos) << c.what << ": " << missing;
    EXPECT_EQ(missing.find(c.neverSays), std::string::npos) << c.what << ": " << missing;
  }
}

}  // namespace
}  // namespace orvane::test

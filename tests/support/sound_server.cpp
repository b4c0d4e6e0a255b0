/*
 * Runs a private PulseAudio or PipeWire sound system as child processes and points this process's
 * sound clients at it through environment variables. Building a SoundServer writes the
 * configuration and sets those variables; Start then copies the environment, spawns the servers in
 * the order they depend on each other and polls command line tools until the null sink is the
 * default one. The list of running processes is the shared state: Spawn adds to it, the waits drop
 * a process that has ended, and Kill empties it. The session bus is kept apart from that list, so
 * a Start after Kill finds it still there.
 */
#include "support/sound_server.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

// POSIX leaves the declaration of this variable to the program.
extern char** environ;

namespace orvane::test {

namespace {

namespace stdfs = std::filesystem;

struct KindName {
  SoundServerKind kind;
  std::string_view name;
};
// NameOf and SoundServerKindNamed both read this table, so a name put in ORVANE_SOUND_SERVER reads
// back as the same kind. A kind without a row here would get an empty name.
constexpr KindName kKindNames[] = {{SoundServerKind::kPulseAudio, "pulseaudio"},
                                   {SoundServerKind::kPipeWire, "pipewire"},
                                   {SoundServerKind::kPipeWireOnly, "pipewire-only"}};

bool UsesPipeWire(SoundServerKind kind) {
  return kind != SoundServerKind::kPulseAudio;
}
// True for the kinds that pactl can question: PulseAudio itself and PipeWire with pipewire-pulse.
bool HasPulseServer(SoundServerKind kind) {
  return kind != SoundServerKind::kPipeWireOnly;
}

// Returns the first executable match in PATH, or an empty string. An empty entry stands for the
// current folder: with "/usr/bin::/bin" the second candidate for pactl is "./pactl".
std::string FindProgram(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
  for (std::string folder; std::getline(folders, folder, ':');) {
    const std::string candidate = (folder.empty() ? "." : folder) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

// What a command prints, with this process's environment; nothing when it cannot run.
std::string Output(const std::string& command) {
  // The command inherits the variables the SoundServer constructor set, which is how pactl and the
  // pw- tools reach the private server. Error output is dropped, so a server that does not answer
  // yet just yields text without the expected words.
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return "";
  std::string out;
  char chunk[4096];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) out.append(chunk, n);
  pclose(pipe);
  return out;
}

// The search resumes one character after each match, so overlapping matches count too: "aa" occurs
// twice in "aaa".
std::size_t Occurrences(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++count;
  return count;
}

// The graph runs at the track rate, so nothing is resampled between the player and the sink;
// its cycles (quanta, in frames) are PipeWire's defaults for 48 kHz scaled to that rate, so each
// lasts as long as on a desktop. The sink is made by PipeWire itself, so it is there as soon as
// PipeWire is.
constexpr const char* kPipeWireSink = R"(context.properties = {
    default.clock.rate = 22050
    default.clock.allowed-rates = [ 22050 ]
    default.clock.quantum = 512
    default.clock.min-quantum = 16
    default.clock.max-quantum = 1024
}
context.objects = [
    { factory = adapter
        args = {
            factory.name = support.null-audio-sink
            node.name = orvane_test
            node.description = "Orvane test sink"
            media.class = Audio/Sink
            audio.position = [ FL FR ]
            audio.rate = 22050
            object.linger = true
        }
    }
]
)";

// WirePlumber would otherwise take the machine's sound cards, cameras and Bluetooth devices.
constexpr const char* kNoDevices =
    "alsa_monitor.enabled = false\nv4l2_monitor.enabled = false\n"
    "libcamera_monitor.enabled = false\n";
// Separate from kNoDevices because WirePlumber's Lua configuration keeps Bluetooth settings in a
// folder of their own.
constexpr const char* kNoBluetooth = "bluez_monitor.enabled = false\n";

void WriteText(const std::string& path, const std::string& text) {
  stdfs::create_directories(stdfs::path(path).parent_path());
  std::ofstream(path, std::ios::trunc) << text;
}

}  // namespace

std::string_view NameOf(SoundServerKind kind) {
  for (const KindName& k : kKindNames)
    if (k.kind == kind) return k.name;
  return "";
}

std::optional<SoundServerKind> SoundServerKindNamed(std::string_view name) {
  for (const KindName& k : kKindNames)
    if (k.name == name) return k.kind;
  return std::nullopt;
}

// An unset variable and an unknown name both give none.
std::optional<SoundServerKind> CurrentSoundServer() {
  const char* name = std::getenv("ORVANE_SOUND_SERVER");
  return name != nullptr ? SoundServerKindNamed(name) : std::nullopt;
}

// Starts no process, only prepares the folder and the environment. The paths are fixed here, so a
// server started again after Kill comes up where the clients already look. clientVariables_ is the
// last member and so is destroyed first: the environment is restored before the runtime folder
// goes.
SoundServer::SoundServer(SoundServerKind kind) : kind_(kind) {
  const std::string& dir = runtime_.path();
  WriteConfiguration();
  // Everything a client would look up lives in the runtime folder.
  SetClientVariable("XDG_RUNTIME_DIR", dir);
  SetClientVariable("PIPEWIRE_RUNTIME_DIR", dir);
  // An empty value unsets the variable, so a remote named in the user's environment is not
  // followed.
  SetClientVariable("PIPEWIRE_REMOTE", "");
  SetClientVariable("PULSE_RUNTIME_PATH", dir + "/pulse");
  // With PipeWire alone nothing listens at this socket, so a PulseAudio client fails to connect.
  SetClientVariable("PULSE_SERVER", "unix:" + dir + "/pulse/native");
  SetClientVariable("PULSE_CLIENTCONFIG", dir + "/client.conf");
  SetClientVariable("ALSA_CONFIG_PATH", dir + "/alsa.conf");
  // Must match the address Start gives to dbus-daemon. PulseAudio's own server gets no bus here,
  // so the variable is unset for it.
  SetClientVariable("DBUS_SESSION_BUS_ADDRESS",
                    UsesPipeWire(kind) ? "unix:path=" + dir + "/bus" : "");
  SetClientVariable("ORVANE_SOUND_SERVER", std::string(NameOf(kind)));
}

// The servers end before the bus they use. The guard matters because sessionBus_ is -1 until a bus
// was started, and kill with -1 signals every process this one may signal.
SoundServer::~SoundServer() {
  Kill();
  if (sessionBus_ > 0) {
    kill(sessionBus_, SIGKILL);
    waitpid(sessionBus_, nullptr, 0);
  }
}

// The former value comes back when the vector is destroyed. A ScopedVariable can be neither copied
// nor moved, hence the pointers.
void SoundServer::SetClientVariable(const char* name, const std::string& value) {
  clientVariables_.push_back(std::make_unique<ScopedVariable>(name, value));
}

// Start passes the config folder as XDG_CONFIG_HOME, which is how PipeWire and WirePlumber find
// their files.
void SoundServer::WriteConfiguration() const {
  const std::string& dir = runtime_.path();
  // Keeps libpulse from starting a server by itself when none answers, for instance after Kill.
  WriteText(dir + "/client.conf", "autospawn = no\n");
  WriteText(dir + "/alsa.conf", "");  // ALSA with no device at all
  if (!UsesPipeWire(kind_)) return;
  WriteText(dir + "/config/pipewire/pipewire.conf.d/orvane-test.conf", kPipeWireSink);
  WriteText(dir + "/config/wireplumber/main.lua.d/51-orvane-test.lua", kNoDevices);
  WriteText(dir + "/config/wireplumber/bluetooth.lua.d/51-orvane-test.lua", kNoBluetooth);
}

std::string SoundServer::Missing(SoundServerKind kind) {
  struct Need {
    const char* program;
    const char* package;
  };
  std::vector<Need> needs;
  if (kind == SoundServerKind::kPulseAudio) {
    needs = {
        {"pulseaudio", "pulseaudio"}, {"pactl", "pulseaudio-utils"}, {"parec", "pulseaudio-utils"}};
  } else {
    needs = {{"pipewire", "pipewire"},      {"wireplumber", "wireplumber"},
             {"pw-cli", "pipewire-bin"},    {"pw-metadata", "pipewire-bin"},
             {"pw-record", "pipewire-bin"}, {"pw-dump", "pipewire-bin"},
             {"dbus-daemon", "dbus-daemon"}};
    if (kind == SoundServerKind::kPipeWire) {
      needs.push_back({"pipewire-pulse", "pipewire-pulse"});
      needs.push_back({"pactl", "pulseaudio-utils"});
      needs.push_back({"parec", "pulseaudio-utils"});
    }
  }
  std::string programs;
  std::string packages;
  for (const Need& need : needs) {
    if (!FindProgram(need.program).empty()) continue;
    // Appended piece by piece: GCC 12 misreads `"" + std::string` as an overlapping copy.
    if (!programs.empty()) programs += ", ";
    programs += need.program;
    // A package is listed once even when it brings several programs: without pactl and parec the
    // list is just "pulseaudio-utils". The search also matches parts of names, so in the table a
    // short name must stand before a longer one that contains it, as pipewire does before
    // pipewire-bin.
    if (packages.find(need.package) == std::string::npos) {
      if (!packages.empty()) packages += ' ';
      packages += need.package;
    }
  }
  if (programs.empty()) return "";
  // On a PipeWire desktop PulseAudio's own server is missing on purpose: installing it would
  // remove PipeWire's audio, and the tests of PipeWire's PulseAudio server cover the same path.
  if (kind == SoundServerKind::kPulseAudio && FindProgram("pulseaudio").empty() &&
      !FindProgram("pipewire-pulse").empty())
    return "not needed: this machine's PulseAudio server is PipeWire's (pipewire-pulse), whose "
           "tests run instead. Nothing needs doing: installing pulseaudio would remove "
           "pipewire-audio and pipewire-alsa";
  return "the " + std::string(NameOf(kind)) + " sound server cannot run here (" + programs +
         " not found); install " + packages + " (scripts/install-deps.sh installs them with " +
         "CI=true)";
}

// Starts a program with serverEnvironment_, its output going to a log named after it. True means
// only that the fork worked: a failed exec ends the child with 127, which the waits notice for the
// programs in processes_. The death signal is tied to the thread that forks, so Start belongs on a
// thread that outlives the server.
bool SoundServer::Spawn(const std::string& program, const std::vector<std::string>& args,
                        std::string& why) {
  const std::string path = FindProgram(program);
  if (path.empty()) {
    why = program + " not found";
    return false;
  }
  const std::string log = runtime_.At(program + ".log");
  // Everything the child needs is made before the fork: after it, only exec.
  std::vector<std::string> argStrings{program};
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers reach into argStrings, which must not change or grow from here until the exec.
  for (std::string& arg : argStrings) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<std::string> envStrings = serverEnvironment_;
  std::vector<char*> envp;
  for (std::string& variable : envStrings) envp.push_back(variable.data());
  envp.push_back(nullptr);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) {
    why = "cannot start " + program;
    return false;
  }
  if (pid == 0) {
    // The server must not outlive a test that crashed or was killed.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died between fork and prctl, no signal would come any more. The child then has
    // another parent and ends by itself.
    if (getppid() != parent) _exit(127);
    // The scheduling policy survives exec, so it is the server that runs with it. A refusal is
    // ignored.
    const sched_param priority{kRealTimePriority};
    sched_setscheduler(0, SCHED_FIFO, &priority);  // where allowed
    const int in = open("/dev/null", O_RDONLY);
    // Append mode keeps the output of an earlier run when the server is started again.
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (in >= 0) dup2(in, 0);
    if (out >= 0) {
      dup2(out, 1);
      dup2(out, 2);
    }
    execve(path.c_str(), argv.data(), envp.data());
    // _exit leaves alone the exit handlers and stream buffers copied from the parent.
    _exit(127);
  }
  // Kept out of processes_, so Running, Pids and Kill leave the bus aside.
  if (program == "dbus-daemon")
    sessionBus_ = pid;
  else
    processes_.push_back({program, pid});
  return true;
}

bool SoundServer::Start(std::string& why) {
  if (Running()) return true;
  const std::string& dir = runtime_.path();
  // The servers read no configuration, state or display of the user's.
  serverEnvironment_.clear();
  const std::vector<std::string> overridden{
      "HOME=",          "XDG_CONFIG_HOME=", "XDG_STATE_HOME=",
      "XDG_DATA_HOME=", "DISPLAY=",         "WAYLAND_DISPLAY="};
  // By now the environment holds the variables the constructor set, so the servers use the same
  // runtime folder as the clients.
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string variable = *e;
    bool keep = true;
    // Only the start of the variable is compared, and the '=' keeps longer names apart: "HOME="
    // drops HOME=/root but keeps HOMEPAGE=x.
    for (const std::string& prefix : overridden) keep = keep && variable.rfind(prefix, 0) != 0;
    if (keep) serverEnvironment_.push_back(variable);
  }
  for (const std::string& variable :
       {"HOME=" + dir, "XDG_CONFIG_HOME=" + dir + "/config", "XDG_STATE_HOME=" + dir + "/state",
        "XDG_DATA_HOME=" + dir + "/data"})
    serverEnvironment_.push_back(variable);

  bool started = true;
  if (kind_ == SoundServerKind::kPulseAudio) {
    stdfs::create_directories(dir + "/pulse");
    // With -n the default startup script is skipped, so only the null sink and the socket are
    // asked for. Staying in the foreground makes the forked process id the server's own, which
    // Kill relies on.
    started = Spawn(
        "pulseaudio",
        {"-n", "--daemonize=no", "--system=false", "--exit-idle-time=-1", "--use-pid-file=no",
         "--disallow-exit", "--log-target=stderr", "--log-level=error", "-L",
         std::string("module-null-sink sink_name=") + kTestSinkName +
             " rate=22050 format=s16le channels=2",
         "-L", "module-native-protocol-unix socket=" + dir + "/pulse/native " + "auth-anonymous=1"},
        why);
  } else {
    // After Kill the bus is still running and is used again, at the same address.
    if (sessionBus_ <= 0)
      started = Spawn("dbus-daemon",
                      {"--session", "--address=unix:path=" + dir + "/bus", "--nofork",
                       "--nopidfile", "--nosyslog"},
                      why);
    // WirePlumber and pipewire-pulse end at once when PipeWire does not answer yet.
    started = started && Spawn("pipewire", {}, why) && WaitUntilPipeWireAnswers(why) &&
              Spawn("wireplumber", {}, why);
    if (kind_ == SoundServerKind::kPipeWire) started = started && Spawn("pipewire-pulse", {}, why);
  }
  if (started && WaitUntilReady(why)) return true;
  why += Logs();
  // Undoes a partial start, so Running is false and a later Start begins anew.
  Kill();
  return false;
}

// Must run right after pipewire was spawned, since it takes the last entry of processes_ for it.
bool SoundServer::WaitUntilPipeWireAnswers(std::string& why) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    // With WNOHANG the call returns 0 while the process runs and its id once it has ended. That
    // also reaps it, so the entry must go: the system may give the id to another process, which
    // Kill would then hit.
    if (waitpid(processes_.back().pid, nullptr, WNOHANG) == processes_.back().pid) {
      processes_.pop_back();
      why = "pipewire ended at start";
      return false;
    }
    if (Output("pw-cli info 0").find("id: 0") != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  why = "PipeWire did not answer within 60 s";
  return false;
}

bool SoundServer::WaitUntilReady(std::string& why) {
  // A loaded machine may take a while to bring a server up.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  const std::string sink = kTestSinkName;
  while (std::chrono::steady_clock::now() < deadline) {
    // Checked in each round, so a server that ends early is reported by name at once instead of
    // after the full wait.
    for (std::size_t i = 0; i < processes_.size(); ++i) {
      if (waitpid(processes_[i].pid, nullptr, WNOHANG) == processes_[i].pid) {
        why = processes_[i].program + " ended at start";
        processes_.erase(processes_.begin() + static_cast<std::ptrdiff_t>(i));
        return false;
      }
    }
    // WirePlumber has made the null sink the default one, and the PulseAudio server (of
    // either kind) answers with it.
    bool ready = true;
    // PipeWire with pipewire-pulse must pass both checks, PulseAudio only the second and PipeWire
    // alone only the first. The added quotes make the sink's whole name match.
    if (UsesPipeWire(kind_))
      ready = Output("pw-metadata -n default 0 default.audio.sink").find('"' + sink + '"') !=
              std::string::npos;
    if (ready && HasPulseServer(kind_))
      ready = Output("pactl info").find("Default Sink: " + sink) != std::string::npos;
    if (ready) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  why = "the " + std::string(NameOf(kind_)) + " sound server was not ready within 60 s";
  return false;
}

// All are signalled before the first is waited for, so no server runs on while another is being
// reaped. A wait interrupted by a signal is repeated, or the process would stay a zombie.
void SoundServer::Kill() {
  for (const Process& process : processes_) kill(process.pid, SIGKILL);
  for (const Process& process : processes_) {
    while (waitpid(process.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  processes_.clear();
}

// Follows the order of spawning, which puts pulseaudio or pipewire first.
std::vector<pid_t> SoundServer::Pids() const {
  std::vector<pid_t> pids;
  for (const Process& process : processes_) pids.push_back(process.pid);
  return pids;
}

// The short list of pactl has one line per stream, so two playing clients give two line ends and
// the result 2. Without a PulseAudio server the playback nodes in PipeWire's dump are counted
// instead. A tool that prints nothing gives 0.
int SoundServer::PlayingStreams() const {
  if (HasPulseServer(kind_)) {
    const std::string list = Output("pactl list short sink-inputs");
    return static_cast<int>(Occurrences(list, "\n"));
  }
  return static_cast<int>(
      Occurrences(Output("pw-dump"), "\"media.class\": \"Stream/Output/Audio\""));
}

// Logs that are absent or empty are left out, and the session bus's log is not included.
std::string SoundServer::Logs() const {
  std::string logs;
  for (const char* program : {"pulseaudio", "pipewire", "wireplumber", "pipewire-pulse"}) {
    std::ifstream in(runtime_.At(std::string(program) + ".log"));
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!text.empty()) logs += "\n--- " + std::string(program) + " log:\n" + text;
  }
  return logs;
}

}  // namespace orvane::test

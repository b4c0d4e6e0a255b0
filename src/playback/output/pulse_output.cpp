// The libpulse backend, a module of its own, for a PulseAudio server (PulseAudio's own, or
// PipeWire's pipewire-pulse). The server holds two seconds of the stream, as sox's play has it,
// so a busy machine does not starve it; it asks for half a second at a time, which the main
// loop's own thread fills from the queue. Reset flushes what the server holds, so Stop is heard
// at once however deep the buffer. The position counts what has been heard, not what has been
// handed over, and a buffer is done only once it has been heard: until then its owner keeps
// it, so that what a lost server held can be queued again. Once the caller says nothing more
// comes (the whole list is queued) and all of it is in the server, the server is asked to
// drain: to play it to its last byte without waiting for more.
//
// What has been heard is our own clock's (stream_clock.h): the byte the server last said it
// played, run on at the stream's rate, never past what the server has taken. The server says
// where it is when the stream starts or runs dry, and in the timing answers we ask for after a
// flush, a cork or a start; in between nothing is asked. Its requests for more data come on
// their own, at least once a second, and they are the signs of life: only when nothing has come
// from the server for kQuiet is the timing asked for, and a server that leaves that unanswered
// for kAnswerLimit is lost. A server that stops answering lets the clock run on for at most
// StreamClock::kRunOn.
//
// The stream's volume on the server is followed through the server's change events for sink
// inputs, so a change made in the desktop's mixer is known without asking.
//
// After a loss (the server went away) the position stays at the last that was heard, and the
// queued buffers stay queued, not done, until Reset or Close gives them back: the caller can
// reopen and resume from where the sound stopped. A server that does not answer the connect
// counts as not there: it gives up after kConnectLimit with libpulse's own "Timeout".
#include "playback/output/output_backend.h"

#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>

#include "library/audio_format.h"
#include "playback/output/buffer_queue.h"
#include "playback/output/pulse_loop.h"
#include "playback/output/stream_clock.h"
#include "playback/output/stream_spans.h"

namespace orvane {

namespace {

// Two seconds in the server's hands, asked for half a second at a time. The server offers the
// sink all but two requests' worth of it (a second here) as the latency it may run at, so the
// sink mixes large stretches and sleeps in between, unless another stream (a recorder of its
// monitor, say) asks for less. A flush drops all of it, so the depth costs nothing at Stop.
constexpr std::uint32_t kTargetBytes = 2 * kBytesPerSecond;
constexpr std::uint32_t kRequestBytes = WholeFrameBytes(kBytesPerSecond / 2);

// Silence written first whenever the stream starts again (opened, or flushed). A server mixes a
// stream that starts in at once by rewriting what it had already mixed ahead, and what was
// already passed on from that stretch (to a monitor, say) is not passed on again: the stream's
// first moments must be silence, not music.
constexpr std::uint64_t kLeadInBytes = WholeFrameBytes(kBytesPerSecond / 20);
// The stream (re)starts as soon as this much is in the server: the lead-in alone is enough, so
// whatever follows a flush starts at once, and a stream that ran dry (the list played out)
// waits for what comes next instead of losing its first moments.
constexpr std::uint32_t kStartBytes = static_cast<std::uint32_t>(kLeadInBytes);
// Silence written once behind the music when the stream runs dry. pipewire-pulse plays a
// stream's bytes a whole cycle at a time and keeps a last part shorter than a cycle (PipeWire
// allows up to 8192 frames) until more comes: this lets it out.
constexpr std::uint64_t kTailBytes = WholeFrameBytes(kBytesPerSecond * 4 / 10);

constexpr pa_sample_spec kTrackSpec = {PA_SAMPLE_S16LE, kSampleRate, kChannels};

// Within the wave output layer's own limit for an open, so that libpulse's reason is the one told.
constexpr pa_usec_t kConnectLimit = 800 * PA_USEC_PER_MSEC;
// While it plays, the server asks for more as its sink takes our bytes: every half second with
// a recorder of its monitor attached, every second without one (PulseAudio's sink then runs at
// a second's latency). A stretch a little longer than that with nothing from it is worth a
// timing request; asking sooner would double the round trips of a live server for nothing. A
// server that leaves the request unanswered for kAnswerLimit is taken as gone.
constexpr pa_usec_t kQuiet = 1100 * PA_USEC_PER_MSEC;
constexpr pa_usec_t kAnswerLimit = 1000 * PA_USEC_PER_MSEC;

std::string PulseReason(pa_context* context, const char* fallback) {
  const int error = context != nullptr ? pa_context_errno(context) : 0;
  return error != 0 ? pa_strerror(error) : fallback;
}

StreamClock::Micros Now() {
  return static_cast<StreamClock::Micros>(pa_rtclock_now());
}

class PulseOutput final : public OutputBackend {
 public:
  ~PulseOutput() override { Close(); }

  std::optional<std::string> Open(const std::string& clientName) override {
    Close();
    loop_ = pa_threaded_mainloop_new();
    if (loop_ == nullptr) return "the PulseAudio main loop could not be made";
    std::optional<std::string> reason;
    {
      LoopLock lock(loop_);
      reason = Connect(clientName);
    }
    if (reason) Close();
    return reason;
  }

  bool IsOpen() const override { return stream_ != nullptr && !lost_.load(); }

  // A loss of the connection is told by the main loop's callbacks as it happens; a server that
  // stops answering is found here, by the tick's look: the buffers heard meanwhile are given
  // back, and a server quiet for too long is asked for its timing, or found gone.
  bool Lost() override {
    if (!IsOpen()) return true;
    LoopLock lock(loop_);
    const StreamClock::Micros now = Now();
    GiveBackHeard(now);
    WatchForLife(now);
    return !IsOpen();
  }

  bool Write(WaveHeader& header) override {
    if (!IsOpen()) return false;
    LoopLock lock(loop_);
    // The stream runs on silence while nothing is queued; a first buffer would wait behind
    // what the server holds of it, so that silence is dropped for the music to start at once.
    const bool idle = queue_.Empty() && AllHeard(Now());
    drainWanted_ = false;  // more comes: the end is told again once it is all queued
    queue_.Push(header);
    if (idle && !queue_.Empty())
      Flush();
    else
      Pump();  // into the room the server offered when the queue had less to give
    return true;
  }

  std::optional<double> Volume() const override {
    if (!IsOpen()) return std::nullopt;
    return volume_.load();
  }

  bool SetVolume(double level) override {
    if (!IsOpen()) return false;
    LoopLock lock(loop_);
    // A negative volume is silence; the top is the most a mixer offers (about 153 %).
    const double clamped = std::clamp(level, 0.0, double(PA_VOLUME_UI_MAX) / PA_VOLUME_NORM);
    pa_cvolume volume;
    pa_cvolume_set(&volume, kChannels, static_cast<pa_volume_t>(clamped * PA_VOLUME_NORM + 0.5));
    pa_operation* op = pa_context_set_sink_input_volume(context_, pa_stream_get_index(stream_),
                                                        &volume, nullptr, nullptr);
    if (op == nullptr) return false;
    pa_operation_unref(op);
    return true;  // the server's change event brings the new volume back
  }

  // Reads our clock; asks the server nothing. While the write index is being found again
  // (just after a reset) nothing of ours is in the stream, and after a loss the clock stands.
  std::uint64_t Position() const override {
    if (stream_ == nullptr) return 0;
    LoopLock lock(loop_);
    return spans_.HeardBy(clock_.Heard(Now()));
  }

  void Reset() override {
    if (loop_ == nullptr) return;
    LoopLock lock(loop_);
    GiveBackAll();
    if (IsOpen()) Flush();
  }

  void Drain() override {
    if (!IsOpen()) return;
    LoopLock lock(loop_);
    drainWanted_ = true;
    DrainWhenAllWritten();
  }

  // The stream is corked: the server keeps what it holds of ours and our clock stands.
  void Pause() override { Cork(true); }
  void Resume() override { Cork(false); }

  void Close() override {
    if (loop_ == nullptr) return;
    {
      LoopLock lock(loop_);
      GiveBackAll();
      LetDrainGo(true);
      if (context_ != nullptr) pa_context_set_subscribe_callback(context_, nullptr, nullptr);
      if (stream_ != nullptr) {
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pa_stream_set_write_callback(stream_, nullptr, nullptr);
        pa_stream_set_underflow_callback(stream_, nullptr, nullptr);
        pa_stream_set_started_callback(stream_, nullptr, nullptr);
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
        stream_ = nullptr;
      }
      if (context_ != nullptr) {
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        context_ = nullptr;
      }
    }
    // Ends the main loop's thread; no callback runs after this.
    pa_threaded_mainloop_stop(loop_);
    LockTaken(loop_);  // the thread's last callback is behind us
    pa_threaded_mainloop_free(loop_);
    loop_ = nullptr;
    lost_.store(false);
    syncsPending_ = 0;
    volume_.store(1.0);
    timingAsked_ = false;
    askAgain_ = false;
    held_ = false;
    drainWanted_ = false;
    clock_ = StreamClock{};
  }

 private:
  // Lock held. Connects the context and the stream and waits until both are ready, or until
  // kConnectLimit has passed.
  std::optional<std::string> Connect(const std::string& clientName) {
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), clientName.c_str());
    if (context_ == nullptr) return "the PulseAudio context could not be made";
    pa_context_set_state_callback(context_, &PulseOutput::OnContextState, this);
    timedOut_ = false;
    pa_time_event* deadline =
        pa_context_rttime_new(context_, pa_rtclock_now() + kConnectLimit, &OnDeadline, this);
    std::optional<std::string> reason = ConnectBefore(clientName);
    FreeTimer(deadline);
    return reason;
  }

  // Lock held. Connect's steps, each waited for until the deadline.
  std::optional<std::string> ConnectBefore(const std::string& clientName) {
    const char* timeout = pa_strerror(PA_ERR_TIMEOUT);
    // Never starts a server of our own: only one that already runs may answer.
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
      return PulseReason(context_, "no PulseAudio server answered");
    if (pa_threaded_mainloop_start(loop_) < 0) return "the PulseAudio main loop could not start";
    for (pa_context_state_t state; (state = pa_context_get_state(context_)) != PA_CONTEXT_READY;) {
      if (!PA_CONTEXT_IS_GOOD(state)) return PulseReason(context_, "no PulseAudio server answered");
      if (timedOut_) return timeout;
      WaitForSignal(loop_);
    }

    stream_ = pa_stream_new(context_, clientName.c_str(), &kTrackSpec, nullptr);
    if (stream_ == nullptr) return PulseReason(context_, "the PulseAudio stream could not be made");
    pa_stream_set_state_callback(stream_, &PulseOutput::OnStreamState, this);
    pa_stream_set_write_callback(stream_, &PulseOutput::OnWritable, this);
    pa_stream_set_underflow_callback(stream_, &PulseOutput::OnRanDry, this);
    pa_stream_set_started_callback(stream_, &PulseOutput::OnStarted, this);
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = kTargetBytes;
    attr.prebuf = kStartBytes;
    attr.minreq = kRequestBytes;
    attr.fragsize = static_cast<std::uint32_t>(-1);
    // The stream's time is what the server's last timing answer said, not libpulse's guess
    // since then: our clock runs it on. It may step back when an answer corrects it (a sink
    // that started late, say): the position then follows what is heard.
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_NOT_MONOTONIC);
    // Nothing is written until the stream's write index is known (see OnSynced).
    syncsPending_ = 1;
    leadIn_ = kLeadInBytes;
    if (pa_stream_connect_playback(stream_, nullptr, &attr, flags, nullptr, nullptr) < 0)
      return PulseReason(context_, "the PulseAudio stream could not be connected");
    for (pa_stream_state_t state; (state = pa_stream_get_state(stream_)) != PA_STREAM_READY;) {
      if (!PA_STREAM_IS_GOOD(state))
        return PulseReason(context_, "the PulseAudio stream could not be connected");
      if (timedOut_) return timeout;
      WaitForSignal(loop_);
    }
    Sync();
    FollowVolume();
    return std::nullopt;
  }

  // Lock held. Asks for the server's change events of sink inputs, and for our volume now.
  void FollowVolume() {
    pa_context_set_subscribe_callback(context_, &PulseOutput::OnServerEvent, this);
    if (pa_operation* op =
            pa_context_subscribe(context_, PA_SUBSCRIPTION_MASK_SINK_INPUT, nullptr, nullptr))
      pa_operation_unref(op);
    AskVolume();
  }

  // Lock held. OnSinkInput takes the volume from the answer.
  void AskVolume() {
    if (pa_operation* op = pa_context_get_sink_input_info(context_, pa_stream_get_index(stream_),
                                                          &PulseOutput::OnSinkInput, this))
      pa_operation_unref(op);
  }

  void Cork(bool held) {
    if (!IsOpen()) return;
    LoopLock lock(loop_);
    if (pa_operation* op = pa_stream_cork(stream_, held ? 1 : 0, nullptr, nullptr))
      pa_operation_unref(op);
    held_ = held;
    if (held)
      clock_.Hold(Now());
    else
      clock_.Go(Now());
    // Where the server held the stream, or went on from, comes in the answer.
    AskTiming();
  }

  // Lock held. A server quiet for kQuiet while something of ours is on its way is asked for
  // its timing; one that leaves that request unanswered for kAnswerLimit is gone.
  void WatchForLife(StreamClock::Micros now) {
    if (!Awaited()) return;
    if (timingAsked_) {
      if (now - timingAskedAt_ > static_cast<StreamClock::Micros>(kAnswerLimit)) MarkLost();
      return;
    }
    if (now - clock_.LastLife() >= static_cast<StreamClock::Micros>(kQuiet)) AskTiming();
  }

  // Lock held. Something of ours is on its way, and the stream is not held: its clock runs.
  // Nothing is watched while nothing of ours is on its way (stopped, or played out) or while
  // the stream is held: then the position stands anyway.
  bool Awaited() const {
    if (lost_.load() || held_) return false;
    return syncsPending_ != 0 || !spans_.AllHeard() || !queue_.Empty();
  }

  // Lock held. OnTiming takes the answer. With a request out, it is asked again once that is
  // answered: the answer wanted is about the stream as it is now.
  void AskTiming() {
    if (timingAsked_) {
      askAgain_ = true;
      return;
    }
    if (pa_operation* op = pa_stream_update_timing_info(stream_, &PulseOutput::OnTiming, this)) {
      pa_operation_unref(op);
      timingAsked_ = true;
      timingAskedAt_ = Now();
    }
  }

  // Lock held.
  void FreeTimer(pa_time_event*& timer) {
    if (timer == nullptr) return;
    pa_threaded_mainloop_get_api(loop_)->time_free(timer);
    timer = nullptr;
  }

  // Lock held. Every queued buffer back done, and the position to 0.
  void GiveBackAll() {
    queue_.GiveBackAll();
    spans_.Clear();
  }

  // Lock held. Drops everything the server holds of the stream; the write index moves, so
  // nothing more is written until it is known again.
  void Flush() {
    LetDrainGo(true);
    drainWanted_ = false;
    if (pa_operation* op = pa_stream_flush(stream_, nullptr, nullptr)) pa_operation_unref(op);
    ++syncsPending_;
    leadIn_ = kLeadInBytes;
    musicLast_ = false;
    Sync();
  }

  // Lock held. Asks for the stream's timing; OnSynced takes the write index from the answer.
  void Sync() {
    pa_operation* op = pa_stream_update_timing_info(stream_, &PulseOutput::OnSynced, this);
    if (op == nullptr) {
      MarkLost();
      return;
    }
    pa_operation_unref(op);
  }

  // Lock held (the main loop's thread, or the caller's with a buffer just queued). Fills the
  // room the server offers with the lead-in and the queued bytes, and with nothing else: two
  // seconds of silence written behind a short track would be heard before the next one. The
  // room left over is filled as soon as more is queued; at the end of the list the stream runs
  // dry and the server waits (kStartBytes) for whatever comes next.
  void Pump() {
    if (lost_.load() || syncsPending_ > 0) return;
    GiveBackHeard(Now());
    WriteQueued();
    DrainWhenAllWritten();
  }

  // Lock held. Pump's writes.
  void WriteQueued() {
    while (true) {
      std::size_t room = pa_stream_writable_size(stream_);
      if (room == static_cast<std::size_t>(-1)) return;
      room = WholeFrameBytes(room);
      if (room == 0 || (leadIn_ == 0 && queue_.Empty())) return;
      void* data = nullptr;
      if (pa_stream_begin_write(stream_, &data, &room) < 0 || data == nullptr) return;
      room = WholeFrameBytes(room);
      auto* bytes = static_cast<std::uint8_t*>(data);
      const std::uint64_t silent = std::min<std::uint64_t>(leadIn_, room);
      std::memset(bytes, 0, silent);
      const std::uint64_t filled = queue_.Fill(bytes + silent, room - silent);
      const std::uint64_t length = silent + filled;
      if (length == 0 || pa_stream_write(stream_, data, length, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
        pa_stream_cancel_write(stream_);
        return;
      }
      leadIn_ -= silent;
      if (filled > 0) {
        spans_.Add(writeIndex_ + static_cast<std::int64_t>(silent), filled);
        if (!musicLast_) musicFrom_ = writeIndex_ + static_cast<std::int64_t>(silent);
        musicLast_ = true;
      }
      Written(length);
    }
  }

  // Lock held. `length` more bytes are in the server's hands.
  void Written(std::uint64_t length) {
    writeIndex_ += static_cast<std::int64_t>(length);
    clock_.Taken(writeIndex_);
  }

  // Lock held. Once the caller has said that nothing more comes and the whole queue is in the
  // server, with music last, asks the server to drain. pipewire-pulse plays a stream a whole
  // cycle at a time and, not draining, keeps a last part shorter than a cycle until more comes,
  // playing a cycle of silence in its place first: heard inside the list's last track.
  void DrainWhenAllWritten() {
    if (!drainWanted_ || lost_.load() || syncsPending_ > 0 || !queue_.Empty() || !musicLast_)
      return;
    drainWanted_ = false;
    LetDrainGo(true);
    drainOp_ = pa_stream_drain(stream_, &PulseOutput::OnDrained, this);
    drainIndex_ = writeIndex_;
  }

  // Lock held. Lets the drain request go, its callback not called any more when `cancel`.
  void LetDrainGo(bool cancel) {
    if (drainOp_ == nullptr) return;
    if (cancel) pa_operation_cancel(drainOp_);
    pa_operation_unref(drainOp_);
    drainOp_ = nullptr;
  }

  // Lock held (main loop thread). Writes kTailBytes of silence, or what room there is.
  void WriteTail() {
    std::size_t room = pa_stream_writable_size(stream_);
    if (room == static_cast<std::size_t>(-1)) return;
    room = WholeFrameBytes(std::min<std::uint64_t>(room, kTailBytes));
    if (room == 0) return;
    void* data = nullptr;
    if (pa_stream_begin_write(stream_, &data, &room) < 0 || data == nullptr) return;
    room = WholeFrameBytes(std::min<std::uint64_t>(room, kTailBytes));
    std::memset(data, 0, room);
    if (room == 0 || pa_stream_write(stream_, data, room, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
      pa_stream_cancel_write(stream_);
      return;
    }
    Written(room);
    musicLast_ = false;
  }

  // Lock held. Gives back the buffers heard by `now`, and drops the spans heard through. Kept
  // as it is while the write index is being found again and after a loss.
  void GiveBackHeard(StreamClock::Micros now) {
    if (lost_.load() || syncsPending_ > 0) return;
    const std::int64_t index = clock_.Heard(now);
    spans_.DropHeard(index);
    queue_.GiveBackHeard(spans_.HeardBy(index));
  }

  // Lock held. Everything written of the queued buffers has been heard.
  bool AllHeard(StreamClock::Micros now) {
    GiveBackHeard(now);
    return spans_.AllHeard();
  }

  // Lock held. The stream is given up; the clock stands where the sound was.
  void MarkLost() {
    if (!lost_.load()) clock_.Hold(Now());
    lost_.store(true);
    pa_threaded_mainloop_signal(loop_, 0);
  }

  // Lock held. Sets the clock by the timing the server last told: the stream's time then (no
  // guess since, see the stream's flags) as the byte heard at the moment the answer came.
  void TakeReport() {
    const pa_timing_info* timing = pa_stream_get_timing_info(stream_);
    pa_usec_t usec = 0;
    if (timing == nullptr || pa_stream_get_time(stream_, &usec) < 0) {
      clock_.Alive(Now());
      return;
    }
    const auto index = static_cast<std::int64_t>(pa_usec_to_bytes(usec, &kTrackSpec));
    clock_.Report(index, timing->playing != 0 && !held_, Now());
  }

  static void OnContextState(pa_context* context, void* userdata) {
    auto* self = static_cast<PulseOutput*>(userdata);
    const InCallback held(self->loop_);
    const pa_context_state_t state = pa_context_get_state(context);
    if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) self->MarkLost();
    pa_threaded_mainloop_signal(self->loop_, 0);
  }

  static void OnStreamState(pa_stream* stream, void* userdata) {
    auto* self = static_cast<PulseOutput*>(userdata);
    const InCallback held(self->loop_);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) self->MarkLost();
    pa_threaded_mainloop_signal(self->loop_, 0);
  }

  static void OnDeadline(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata) {
    auto* self = static_cast<PulseOutput*>(userdata);
    const InCallback held(self->loop_);
    self->timedOut_ = true;
    pa_threaded_mainloop_signal(self->loop_, 0);
  }

  static void OnTiming(pa_stream*, int success, void* userdata) {
    auto* self = static_cast<PulseOutput*>(userdata);
    const InCallback held(self->loop_);
    self->timingAsked_ = false;
    if (self->lost_.load() || self->syncsPending_ > 0) return;
    if (success)
      self->TakeReport();
    else
      self->clock_.Alive(Now());
    if (std::exchange(self->askAgain_, false)) self->AskTiming();
  }

  // The server asks for more: a sign of life, and room to fill. While our clock stands with
  // music on its way (a flushed stream that has not been told to start), the server is asked
  // where it is: a server that never tells a start still sets the clock going.
  static void OnWritable(pa_stream*, std::size_t, void* userdata) {
    auto* self = static_cast<PulseOutput*>(userdata);
    const InCallback held(self->loop_);
    self->clock_.Alive(Now());
    self->Pump();
    if (!self->clock_.Running() && self->Awaited() && self->syncsPending_ == 0) self->AskTiming();
  }

  // The server started passing our bytes on, after a flush or after it ran dry. Where its sink
  // is in them comes in the answer to the timing request.
  static void OnStarted(pa_stream*, void* userdata) {
    auto* self = static_cast<PulseOutput*>(userdata);
    const InCallback held(self->loop_);
    if (self->syncsPending_ > 0 || self->lost_.load()) return;
    self->clock_.Started(Now());
    self->AskTiming();
  }

  // The server has run out of what was written (the list played out, say). Music last written
  // gets the tail behind it, so that all of it is played; once the server has taken that too,
  // everything written is heard when the sink has played what it holds.
  static void OnRanDry(pa_stream* stream, void* userdata) {
    auto* self = static_cast<PulseOutput*>(userdata);
    const InCallback held(self->loop_);
    if (self->syncsPending_ > 0 || self->lost_.load()) return;
    const std::int64_t dryAt = pa_stream_get_underflow_index(stream);
    self->MarkRanDry(dryAt >= 0 ? dryAt : self->writeIndex_);
    // The server ran dry before any of the music written last had reached it (the lead-in of a
    // stream opened just before Play, say): that music starts the stream again, and a tail
    // written now would be heard between it and what the next write brings.
    if (self->musicLast_ && dryAt >= 0 && dryAt <= self->musicFrom_) return;
    if (self->musicLast_) self->WriteTail();
  }

  // The server has played out what was written when the drain was asked for. pipewire-pulse
  // tells no underflow for it; PulseAudio may tell one first, and then the tail written for it
  // is what this drain did not cover. Anything written since the request is not covered either.
  static void OnDrained(pa_stream*, int success, void* userdata) {
    auto* self = static_cast<PulseOutput*>(userdata);
    const InCallback held(self->loop_);
    self->LetDrainGo(false);
    if (!success || self->syncsPending_ > 0 || self->lost_.load()) return;
    if (self->writeIndex_ != self->drainIndex_) return;
    self->musicLast_ = false;  // all of it played: no tail wanted behind it
    self->MarkRanDry(self->writeIndex_);
  }

  // Lock held. The server has passed on everything up to `index`; the sink has played it once
  // its latency has passed.
  void MarkRanDry(std::int64_t index) {
    const pa_timing_info* timing = pa_stream_get_timing_info(stream_);
    const StreamClock::Micros now = Now();
    const auto latency =
        static_cast<StreamClock::Micros>(timing != nullptr ? timing->sink_usec : 0);
    clock_.RanDry(index, now, now + latency);
  }

  static void OnServerEvent(pa_context*, pa_subscription_event_type_t event, std::uint32_t index,
                            void* userdata) {
    auto* self = static_cast<PulseOutput*>(userdata);
    const InCallback held(self->loop_);
    const auto facility = event & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    const auto type = event & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    if (self->stream_ == nullptr || facility != PA_SUBSCRIPTION_EVENT_SINK_INPUT ||
        type != PA_SUBSCRIPTION_EVENT_CHANGE || index != pa_stream_get_index(self->stream_))
      return;
    self->AskVolume();
  }

  static void OnSinkInput(pa_context*, const pa_sink_input_info* info, int last, void* userdata) {
    auto* self = static_cast<PulseOutput*>(userdata);
    const InCallback held(self->loop_);
    if (last != 0 || info == nullptr) return;
    self->volume_.store(static_cast<double>(pa_cvolume_avg(&info->volume)) / PA_VOLUME_NORM);
  }

  // Answers arrive in the order asked, so the last one outstanding tells the write index as it
  // stands after every flush before it. The clock starts again from what it tells.
  static void OnSynced(pa_stream* stream, int success, void* userdata) {
    auto* self = static_cast<PulseOutput*>(userdata);
    const InCallback held(self->loop_);
    if (self->syncsPending_ > 1) {
      --self->syncsPending_;
      return;
    }
    const pa_timing_info* timing = pa_stream_get_timing_info(stream);
    if (!success || timing == nullptr || timing->write_index_corrupt) {
      if (pa_stream_get_state(stream) == PA_STREAM_READY) self->Sync();  // ask again
      return;
    }
    self->syncsPending_ = 0;
    self->writeIndex_ = timing->write_index;
    self->clock_.Restart(self->writeIndex_, Now());
    self->TakeReport();
    self->clock_.Taken(self->writeIndex_);
    self->Pump();
  }

  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  BufferQueue queue_{BufferQueue::DoneWhen::kHeard};  // given back as heard
  std::atomic<bool> lost_{false};                     // read without the lock by IsOpen
  std::atomic<double> volume_{1.0};                   // our stream's, as the server last told it

  // Under the main loop's lock:
  int syncsPending_ = 0;             // flushes (and the connect) whose write index is not known yet
  std::int64_t writeIndex_ = 0;      // the server's index of the next byte written
  std::uint64_t leadIn_ = 0;         // silence still to write before any queued bytes
  bool musicLast_ = false;           // the last bytes written were queued ones, not silence
  std::int64_t musicFrom_ = 0;       // and the write index where they began, after silence
  bool drainWanted_ = false;         // the caller said nothing more comes; no drain asked since
  pa_operation* drainOp_ = nullptr;  // the drain asked for, until it is answered
  std::int64_t drainIndex_ = 0;      // the write index when it was asked
  StreamClock clock_;                // the stream's byte being heard
  StreamSpans spans_;                // where the queued bytes went in the stream
  bool timedOut_ = false;            // the connect's deadline has passed
  bool held_ = false;                // corked by Pause
  bool timingAsked_ = false;         // a timing request is out
  bool askAgain_ = false;            // and another is wanted once it is answered
  StreamClock::Micros timingAskedAt_ = 0;
};

}  // namespace

}  // namespace orvane

// The module's one entry point (see output_backend.h).
extern "C" ORVANE_OUTPUT_ENTRY const orvane::OutputModuleEntry* orvane_output_module() {
  static constexpr orvane::OutputModuleEntry entry = {
      orvane::kOutputAbiVersion,
      []() -> orvane::OutputBackend* { return new orvane::PulseOutput(); }};
  return &entry;
}

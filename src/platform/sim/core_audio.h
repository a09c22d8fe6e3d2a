#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/com_api.h"
#include "platform/media_controls_api.h"

// Core Audio of the simulated desktop, reached through the COM interfaces of
// com_api.h: render and capture endpoints with their properties and the
// apartment rules of COM. The driver side sets the endpoints up, makes
// chosen calls fail, and reads the ledger: references still held, blocks
// not freed, calls from a thread that does not own the object.
namespace quorvel::platform::sim {

struct CoreEndpointSpec {
  std::string id;
  std::string name;
  int flow = com::eRender;
  std::uint32_t state = com::DEVICE_STATE_ACTIVE;
  std::optional<std::uint32_t> form_factor;  // none: the driver declares none
  std::string enumerator = "HDAUDIO";
  bool has_volume = true;  // false: no master volume control to activate
  bool has_sessions = true;  // false: no session manager to activate
  float volume = 1.0F;
  bool mute = false;
  // The mixer's format as GetMixFormat hands it out; empty: 32-bit float
  // stereo at 48 kHz (WAVEFORMATEXTENSIBLE).
  std::vector<std::uint8_t> mix_format{};
};

// One packet a render endpoint's loopback capture client hands out, in
// order. `frames` is what GetNextPacketSize and GetBuffer say; `bytes` the
// data (frames × block). `empty_buffer`: the size is announced, but
// GetBuffer then answers AUDCLNT_S_BUFFER_EMPTY and the packet is dropped.
struct CorePacket {
  std::string bytes;
  std::uint32_t frames = 0;
  std::uint32_t flags = 0;
  Micros qpc{0};  // on the simulated clock; handed out in 100 ns units
  bool empty_buffer = false;
};

// A program's playback session; its image path is the desktop process's.
struct CoreSessionSpec {
  std::string endpoint;
  std::uint32_t pid = 0;  // 0: the system sounds, or several processes
  int state = com::AudioSessionStateActive;
  float volume = 1.0F;
  bool mute = false;
  bool has_control2 = true;  // false: no process id to ask for
  bool has_volume = true;    // false: no simple volume control
};

// How a player's pause or play request, or the request for the session
// manager, ends.
enum class MediaOutcome { completes, hangs, canceled, error, gone };

struct CoreMediaSpec {
  std::string source;  // empty: no id
  std::int32_t status = com::PlaybackStatusPlaying;
  bool can_pause = true;
  bool info_readable = true;
  bool status_readable = true;
  bool controls_readable = true;
  MediaOutcome outcome = MediaOutcome::completes;
  Micros delay{0};  // completing requests finish after this much time
};

// One change the program asked for and Windows accepted.
struct PlaybackCall {
  std::string what;    // "session_volume", "session_mute", "endpoint_volume", "endpoint_mute", "pause", "play"
  std::string target;  // the session's pid, the endpoint's id, the player's source
  double value = 0.0;
  Micros at{0};
};

struct CoreAudioLedger {
  int references = 0;        // held on every object still alive
  int kept = 0;              // of them, on enumerators and media managers
  int blocks = 0;            // strings handed out and not freed
  int hstrings = 0;          // Windows Runtime strings not deleted
  int wrong_thread = 0;      // calls and releases refused on a foreign thread
  int unbalanced_uninit = 0; // CoUninitialize without a matching init
  int enumerators_made = 0;
  int enumerators_gone = 0;
};

class SimCoreAudio final : public com::ComApi {
 public:
  explicit SimCoreAudio(std::shared_ptr<Clock> clock);
  ~SimCoreAudio() override;

  // -- the driver
  void add_endpoint(const CoreEndpointSpec& spec);
  // The default endpoint of a flow for every role; empty id: none.
  void set_default(int flow, const std::string& id);
  // The named method (or flat function) answers `code` from now on; S_OK
  // takes the failure back. Where a session interface shares a method name
  // with an endpoint one, its calls are named GetSessionCount,
  // GetSessionMute and SetSessionMute.
  void fail_call(const std::string& method, com::HRESULT code);
  // The indexed getter (Item, GetSession) fails for this index.
  void fail_index(const std::string& method, std::uint32_t index);
  int add_session(const CoreSessionSpec& spec);
  // Sets answer success and change nothing, as on a device that ignores them.
  void make_session_deaf(int key);
  // The program has gone: no longer listed, and what was handed out of it
  // answers AUDCLNT_E_DEVICE_INVALIDATED.
  void end_session(int key);
  // Its level cannot be read; sets still work.
  void make_session_unreadable(int key);
  std::vector<PlaybackCall> calls() const;
  void make_endpoint_deaf(const std::string& id);
  // Packets for the endpoint's loopback capture clients (all of them share
  // one queue, as one mixer feeds them).
  void add_packets(const std::string& id, std::vector<CorePacket> packets);
  // The endpoint's streams are invalid from now on: every call of a client
  // activated on it answers AUDCLNT_E_DEVICE_INVALIDATED.
  void invalidate(const std::string& id);
  float session_volume(int key) const;
  bool session_muted(int key) const;
  float endpoint_volume(const std::string& id) const;
  bool endpoint_muted(const std::string& id) const;
  int add_media(const CoreMediaSpec& spec);
  std::int32_t media_status(int key) const;
  void set_media_outcome(int key, MediaOutcome outcome);
  // How the request for the session manager ends.
  void set_manager_outcome(MediaOutcome outcome);
  // The thread on which the toolkit initialised OLE: a single-threaded
  // apartment, so a multithreaded initialisation there is refused.
  void set_interface_thread(std::thread::id id);
  CoreAudioLedger ledger() const;
  // How often the named method was called.
  int calls(const std::string& method) const;

  // -- ole32
  com::HRESULT CoInitializeEx(void* reserved, std::uint32_t coinit) override;
  void CoUninitialize() override;
  com::HRESULT CoCreateInstance(const com::Guid& clsid, com::IUnknown* outer, std::uint32_t clsctx,
                                const com::Guid& iid, void** out) override;
  void CoTaskMemFree(void* block) override;
  com::HRESULT PropVariantClear(com::PropVariant* value) override;

  // -- combase
  com::HRESULT WindowsCreateString(const char16_t* text, std::uint32_t length, com::HSTRING* out) override;
  com::HRESULT WindowsDeleteString(com::HSTRING h) override;
  com::HRESULT RoInitialize(std::int32_t type) override;
  void RoUninitialize() override;
  com::HRESULT RoGetActivationFactory(com::HSTRING class_id, const com::Guid& iid, void** factory) override;

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace quorvel::platform::sim

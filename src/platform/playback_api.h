#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// Other programs' playback as the ducking sees it on Windows: the playback
// sessions of every render endpoint with their volume and mute, the endpoints
// with their master volume, and the system media transport controls. Handles
// stand for the reference-counted interface pointers there: every handle
// handed out is the receiver's to give back once. Readers never fail; they
// answer the marker values (-1.0 for a level, -1 for a mute reading, empty
// texts and lists). Setters answer the raw result code, which Windows reports
// as success even for changes that had no effect, so callers read back.
namespace quorvel::platform {

using AudioHandle = std::uint64_t;  // 0: none

inline constexpr std::uint32_t AUDIO_S_OK = 0;
inline constexpr std::uint32_t AUDIO_E_FAIL = 0x80004005u;
// AUDCLNT_E_DEVICE_INVALIDATED: the session's device or program is gone.
inline constexpr std::uint32_t AUDIO_E_GONE = 0x88890004u;

// The session states of AudioSessionState.
inline constexpr int SESSION_INACTIVE = 0;
inline constexpr int SESSION_ACTIVE = 1;
inline constexpr int SESSION_EXPIRED = 2;

// The playback status of a media session that is playing.
inline constexpr int MEDIA_PLAYING = 4;

// A facility that cannot be reached at all (no device enumerator, no media
// session manager).
class AudioUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct PlaybackSession {
  AudioHandle h = 0;
  std::uint32_t pid = 0;  // 0 when Windows names none
  std::string exe;        // the program file's full path; empty when unknown
  int state = SESSION_INACTIVE;
};

// One render endpoint with the programs that play on it now.
struct EndpointRow {
  std::string id;
  std::string name;
  std::string enumerator;  // the device's enumerator name; "ROOT" for software devices
  std::vector<std::string> exes;
};

struct MediaSession {
  AudioHandle h = 0;
  std::string source;  // the source application id: an exe name or a bare app name
  int status = 0;
  bool can_pause = false;
};

class PlaybackApi {
 public:
  virtual ~PlaybackApi() = default;

  // Why this system has no playback to duck; empty where it has.
  virtual std::string absent_reason() const { return {}; }

  // The device enumerator; raises AudioUnavailable when there is none.
  virtual void open_devices() = 0;
  // The media session manager; raises AudioUnavailable when there is none.
  virtual void open_media() = 0;
  // Gives back what the two opened.
  virtual void close() = 0;

  // Every playback session on every active render endpoint.
  virtual std::vector<PlaybackSession> sessions() = 0;
  virtual void release_session(AudioHandle h) = 0;
  virtual float session_volume(AudioHandle h) = 0;
  virtual int session_mute(AudioHandle h) = 0;
  virtual std::uint32_t set_session_volume(AudioHandle h, float level) = 0;
  virtual std::uint32_t set_session_mute(AudioHandle h, bool on) = 0;

  virtual std::vector<EndpointRow> endpoints() = 0;
  // The default endpoint for multimedia playback; empty when there is none.
  virtual std::string default_endpoint_id() = 0;
  // The endpoint's master volume control; 0 when the id no longer opens or
  // the endpoint has none.
  virtual AudioHandle open_endpoint_volume(const std::string& id) = 0;
  virtual void release_endpoint_volume(AudioHandle h) = 0;
  virtual float endpoint_volume(AudioHandle h) = 0;
  virtual int endpoint_mute(AudioHandle h) = 0;
  virtual std::uint32_t set_endpoint_volume(AudioHandle h, float level) = 0;
  virtual std::uint32_t set_endpoint_mute(AudioHandle h, bool on) = 0;

  // The media sessions the transport controls know, in their order.
  virtual std::vector<MediaSession> media_sessions() = 0;
  virtual void release_media(AudioHandle h) = 0;
  // Whether the request was accepted; raises when the request cannot be made.
  virtual bool media_pause(AudioHandle h) = 0;
  virtual bool media_play(AudioHandle h) = 0;
};

// This machine's playback: nothing to lower on Linux. It opens, lists
// nothing and names the reason, which the ducking logs once.
std::shared_ptr<PlaybackApi> null_playback();

}  // namespace quorvel::platform

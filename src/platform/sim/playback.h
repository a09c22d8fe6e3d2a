#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/playback_api.h"

// Other programs' playback on the simulated desktop: sessions per process
// with volume and mute, endpoints with a master volume, media players with a
// transport state. The driver side plays the user and the other programs and
// reads back every change the program made, stamped with the virtual clock.
namespace quorvel::platform::sim {

struct SessionSpec {
  std::uint32_t pid = 0;
  std::string exe;
  int state = SESSION_ACTIVE;
  float volume = 1.0F;
  bool mute = false;
  std::string endpoint = "{speakers}";
};

struct EndpointSpec {
  std::string id;
  std::string name;
  std::string enumerator = "HDAUDIO";
  float volume = 1.0F;
  bool mute = false;
  bool has_volume = true;  // false: the endpoint offers no master volume control
};

struct MediaSpec {
  std::string source;
  int status = MEDIA_PLAYING;
  bool can_pause = true;
};

// One change the program asked for.
struct PlaybackCall {
  std::string what;    // "session_volume", "session_mute", "endpoint_volume", "endpoint_mute", "pause", "play"
  std::string target;  // the session's pid, the endpoint's id, the media source
  double value = 0.0;
  Micros at{0};
};

class SimPlayback final : public PlaybackApi {
 public:
  explicit SimPlayback(std::shared_ptr<VirtualClock> clock);

  // -- the driver
  int add_session(const SessionSpec& spec);
  // The program has gone: its calls fail, its readings are the markers.
  void end_session(int key);
  // Sets report success and change nothing, as on a dead session.
  void make_session_deaf(int key);
  // Its level cannot be read; sets still work.
  void make_session_unreadable(int key);
  float volume_of(int key) const;
  bool muted(int key) const;
  void add_endpoint(const EndpointSpec& spec, bool is_default = false);
  // Sets report success and change nothing, as on a virtual device.
  void make_endpoint_deaf(const std::string& id);
  float endpoint_volume_of(const std::string& id) const;
  bool endpoint_muted(const std::string& id) const;
  int add_media(const MediaSpec& spec);
  int media_status(int key) const;
  // Pausing this player raises.
  void make_media_refuse(int key);
  void set_devices_unavailable(bool on);
  void set_media_unavailable(bool on);
  std::vector<PlaybackCall> calls() const;
  // Handles handed out and not given back.
  std::size_t open_handles() const;
  int opened() const;
  int closed() const;

  // -- the facility
  void open_devices() override;
  void open_media() override;
  void close() override;
  std::vector<PlaybackSession> sessions() override;
  void release_session(AudioHandle h) override;
  float session_volume(AudioHandle h) override;
  int session_mute(AudioHandle h) override;
  std::uint32_t set_session_volume(AudioHandle h, float level) override;
  std::uint32_t set_session_mute(AudioHandle h, bool on) override;
  std::vector<EndpointRow> endpoints() override;
  std::string default_endpoint_id() override;
  AudioHandle open_endpoint_volume(const std::string& id) override;
  void release_endpoint_volume(AudioHandle h) override;
  float endpoint_volume(AudioHandle h) override;
  int endpoint_mute(AudioHandle h) override;
  std::uint32_t set_endpoint_volume(AudioHandle h, float level) override;
  std::uint32_t set_endpoint_mute(AudioHandle h, bool on) override;
  std::vector<MediaSession> media_sessions() override;
  void release_media(AudioHandle h) override;
  bool media_pause(AudioHandle h) override;
  bool media_play(AudioHandle h) override;

 private:
  struct Session {
    SessionSpec spec;
    bool gone = false;
    bool deaf = false;
    bool unreadable = false;
  };
  struct Endpoint {
    EndpointSpec spec;
    bool deaf = false;
  };
  struct Media {
    MediaSpec spec;
    bool refuses = false;
  };
  enum class Kind { session, endpoint, media };
  struct Handle {
    Kind kind;
    int key;
    std::string id;
  };

  AudioHandle hand_out(Kind kind, int key, const std::string& id = {});
  const Handle* find(AudioHandle h, Kind kind) const;
  Session* session_of(AudioHandle h);
  Endpoint* endpoint_of(AudioHandle h);
  Media* media_of(AudioHandle h);
  void record(const char* what, std::string target, double value);
  static std::string target_of(const Session& s);
  static std::string target_of(const Endpoint& e);
  // A set as Windows answers it: the gone fail, the deaf take nothing.
  template <class Target, class Apply>
  std::uint32_t change(Target* target, const char* what, double value, Apply apply);

  std::shared_ptr<VirtualClock> clock_;
  mutable std::mutex mutex_;
  std::vector<Session> sessions_;
  std::vector<std::pair<std::string, Endpoint>> endpoints_;
  std::string default_id_;
  std::vector<Media> media_;
  std::map<AudioHandle, Handle> handles_;
  AudioHandle next_handle_ = 1;
  bool devices_unavailable_ = false;
  bool media_unavailable_ = false;
  int opened_ = 0;
  int closed_ = 0;
  std::vector<PlaybackCall> calls_;
};

}  // namespace quorvel::platform::sim

#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/sim/core_audio.h"

// The driver's side of other programs' playback on the simulated desktop:
// programs with their sessions, endpoints, players, in the terms a test
// thinks in. Everything lands in the desktop's Core Audio and process table,
// which the program reaches the way it reaches Windows.
namespace quorvel::platform::sim {

struct State;

struct SessionSpec {
  std::uint32_t pid = 0;
  std::string exe;  // the process's image; a process of that id is made when there is none
  int state = com::AudioSessionStateActive;
  float volume = 1.0F;
  bool mute = false;
  std::string endpoint = "{speakers}";  // made as an active playback endpoint when there is none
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
  int status = com::PlaybackStatusPlaying;
  bool can_pause = true;
};

class SimPlayback {
 public:
  SimPlayback(std::shared_ptr<State> state, std::shared_ptr<SimCoreAudio> core);

  int add_session(const SessionSpec& spec);
  void end_session(int key);
  // Sets report success and change nothing, as on a dead session.
  void make_session_deaf(int key);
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
  // This player's requests end in an error.
  void make_media_refuse(int key);
  void set_devices_unavailable(bool on);
  void set_media_unavailable(bool on);
  std::vector<PlaybackCall> calls() const;
  // References a piece of work took and did not give back, strings
  // included; the enumerator and media manager a thread keeps for its life
  // do not count.
  std::size_t open_handles() const;
  // Device enumerators made and given back.
  int opened() const;
  int closed() const;

 private:
  void ensure_endpoint(const std::string& id);

  std::shared_ptr<State> state_;
  std::shared_ptr<SimCoreAudio> core_;
  std::vector<std::string> endpoints_;
};

}  // namespace quorvel::platform::sim

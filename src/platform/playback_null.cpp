#include "platform/playback_api.h"

namespace quorvel::platform {
namespace {

class NullPlayback final : public PlaybackApi {
 public:
  std::string absent_reason() const override { return "no playback sessions on this system"; }
  void open_devices() override {}
  void open_media() override { throw AudioUnavailable("no media transport controls on this system"); }
  void close() override {}
  std::vector<PlaybackSession> sessions() override { return {}; }
  void release_session(AudioHandle) override {}
  float session_volume(AudioHandle) override { return -1.0F; }
  int session_mute(AudioHandle) override { return -1; }
  std::uint32_t set_session_volume(AudioHandle, float) override { return AUDIO_E_FAIL; }
  std::uint32_t set_session_mute(AudioHandle, bool) override { return AUDIO_E_FAIL; }
  std::vector<EndpointRow> endpoints() override { return {}; }
  std::string default_endpoint_id() override { return {}; }
  AudioHandle open_endpoint_volume(const std::string&) override { return 0; }
  void release_endpoint_volume(AudioHandle) override {}
  float endpoint_volume(AudioHandle) override { return -1.0F; }
  int endpoint_mute(AudioHandle) override { return -1; }
  std::uint32_t set_endpoint_volume(AudioHandle, float) override { return AUDIO_E_FAIL; }
  std::uint32_t set_endpoint_mute(AudioHandle, bool) override { return AUDIO_E_FAIL; }
  std::vector<MediaSession> media_sessions() override { return {}; }
  void release_media(AudioHandle) override {}
  bool media_pause(AudioHandle) override { return false; }
  bool media_play(AudioHandle) override { return false; }
};

}  // namespace

std::shared_ptr<PlaybackApi> null_playback() {
  static const auto einzig = std::make_shared<NullPlayback>();
  return einzig;
}

}  // namespace quorvel::platform

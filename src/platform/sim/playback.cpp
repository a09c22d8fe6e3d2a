#include "platform/sim/playback.h"

#include <algorithm>

namespace quorvel::platform::sim {

SimPlayback::SimPlayback(std::shared_ptr<VirtualClock> clock) : clock_(std::move(clock)) {}

int SimPlayback::add_session(const SessionSpec& spec) {
  std::lock_guard l(mutex_);
  sessions_.push_back({spec});
  return static_cast<int>(sessions_.size()) - 1;
}

void SimPlayback::end_session(int key) {
  std::lock_guard l(mutex_);
  sessions_.at(key).gone = true;
}

void SimPlayback::make_session_deaf(int key) {
  std::lock_guard l(mutex_);
  sessions_.at(key).deaf = true;
}

void SimPlayback::make_session_unreadable(int key) {
  std::lock_guard l(mutex_);
  sessions_.at(key).unreadable = true;
}

float SimPlayback::volume_of(int key) const {
  std::lock_guard l(mutex_);
  return sessions_.at(key).spec.volume;
}

bool SimPlayback::muted(int key) const {
  std::lock_guard l(mutex_);
  return sessions_.at(key).spec.mute;
}

void SimPlayback::add_endpoint(const EndpointSpec& spec, bool is_default) {
  std::lock_guard l(mutex_);
  endpoints_.emplace_back(spec.id, Endpoint{spec});
  if (is_default) default_id_ = spec.id;
}

void SimPlayback::make_endpoint_deaf(const std::string& id) {
  std::lock_guard l(mutex_);
  for (auto& [eid, e] : endpoints_) {
    if (eid == id) e.deaf = true;
  }
}

float SimPlayback::endpoint_volume_of(const std::string& id) const {
  std::lock_guard l(mutex_);
  for (const auto& [eid, e] : endpoints_) {
    if (eid == id) return e.spec.volume;
  }
  return -1.0F;
}

bool SimPlayback::endpoint_muted(const std::string& id) const {
  std::lock_guard l(mutex_);
  for (const auto& [eid, e] : endpoints_) {
    if (eid == id) return e.spec.mute;
  }
  return false;
}

int SimPlayback::add_media(const MediaSpec& spec) {
  std::lock_guard l(mutex_);
  media_.push_back({spec});
  return static_cast<int>(media_.size()) - 1;
}

int SimPlayback::media_status(int key) const {
  std::lock_guard l(mutex_);
  return media_.at(key).spec.status;
}

void SimPlayback::make_media_refuse(int key) {
  std::lock_guard l(mutex_);
  media_.at(key).refuses = true;
}

void SimPlayback::set_devices_unavailable(bool on) {
  std::lock_guard l(mutex_);
  devices_unavailable_ = on;
}

void SimPlayback::set_media_unavailable(bool on) {
  std::lock_guard l(mutex_);
  media_unavailable_ = on;
}

std::vector<PlaybackCall> SimPlayback::calls() const {
  std::lock_guard l(mutex_);
  return calls_;
}

std::size_t SimPlayback::open_handles() const {
  std::lock_guard l(mutex_);
  return handles_.size();
}

int SimPlayback::opened() const {
  std::lock_guard l(mutex_);
  return opened_;
}

int SimPlayback::closed() const {
  std::lock_guard l(mutex_);
  return closed_;
}

void SimPlayback::open_devices() {
  std::lock_guard l(mutex_);
  if (devices_unavailable_) throw AudioUnavailable("device enumerator not available (0x80040154)");
  ++opened_;
}

void SimPlayback::open_media() {
  std::lock_guard l(mutex_);
  if (media_unavailable_) throw AudioUnavailable("media session manager not available");
}

void SimPlayback::close() {
  std::lock_guard l(mutex_);
  ++closed_;
}

AudioHandle SimPlayback::hand_out(Kind kind, int key, const std::string& id) {
  const AudioHandle h = next_handle_++;
  handles_.emplace(h, Handle{kind, key, id});
  return h;
}

const SimPlayback::Handle* SimPlayback::find(AudioHandle h, Kind kind) const {
  const auto it = handles_.find(h);
  return it != handles_.end() && it->second.kind == kind ? &it->second : nullptr;
}

SimPlayback::Session* SimPlayback::session_of(AudioHandle h) {
  const Handle* handle = find(h, Kind::session);
  if (!handle) return nullptr;
  Session& s = sessions_.at(static_cast<std::size_t>(handle->key));
  return s.gone ? nullptr : &s;
}

SimPlayback::Endpoint* SimPlayback::endpoint_of(AudioHandle h) {
  const Handle* handle = find(h, Kind::endpoint);
  if (!handle) return nullptr;
  for (auto& [id, e] : endpoints_) {
    if (id == handle->id) return &e;
  }
  return nullptr;
}

SimPlayback::Media* SimPlayback::media_of(AudioHandle h) {
  const Handle* handle = find(h, Kind::media);
  return handle ? &media_.at(static_cast<std::size_t>(handle->key)) : nullptr;
}

void SimPlayback::record(const char* what, std::string target, double value) {
  calls_.push_back({what, std::move(target), value, clock_->now()});
}

std::string SimPlayback::target_of(const Session& s) { return std::to_string(s.spec.pid); }
std::string SimPlayback::target_of(const Endpoint& e) { return e.spec.id; }

template <class Target, class Apply>
std::uint32_t SimPlayback::change(Target* target, const char* what, double value, Apply apply) {
  if (!target) return AUDIO_E_GONE;
  record(what, target_of(*target), value);
  if (!target->deaf) apply();
  return AUDIO_S_OK;
}

std::vector<PlaybackSession> SimPlayback::sessions() {
  std::lock_guard l(mutex_);
  std::vector<PlaybackSession> alle;
  for (std::size_t i = 0; i < sessions_.size(); ++i) {
    const Session& s = sessions_[i];
    if (s.gone) continue;
    alle.push_back({hand_out(Kind::session, static_cast<int>(i)), s.spec.pid, s.spec.exe, s.spec.state});
  }
  return alle;
}

void SimPlayback::release_session(AudioHandle h) {
  std::lock_guard l(mutex_);
  if (find(h, Kind::session)) handles_.erase(h);
}

float SimPlayback::session_volume(AudioHandle h) {
  std::lock_guard l(mutex_);
  const Session* s = session_of(h);
  return s && !s->unreadable ? s->spec.volume : -1.0F;
}

int SimPlayback::session_mute(AudioHandle h) {
  std::lock_guard l(mutex_);
  const Session* s = session_of(h);
  return s ? static_cast<int>(s->spec.mute) : -1;
}

std::uint32_t SimPlayback::set_session_volume(AudioHandle h, float level) {
  std::lock_guard l(mutex_);
  Session* s = session_of(h);
  return change(s, "session_volume", level, [&] { s->spec.volume = std::clamp(level, 0.0F, 1.0F); });
}

std::uint32_t SimPlayback::set_session_mute(AudioHandle h, bool on) {
  std::lock_guard l(mutex_);
  Session* s = session_of(h);
  return change(s, "session_mute", on ? 1.0 : 0.0, [&] { s->spec.mute = on; });
}

std::vector<EndpointRow> SimPlayback::endpoints() {
  std::lock_guard l(mutex_);
  std::vector<EndpointRow> rows;
  for (const auto& [id, e] : endpoints_) {
    EndpointRow row{id, e.spec.name, e.spec.enumerator, {}};
    for (const Session& s : sessions_) {
      if (!s.gone && s.spec.state == SESSION_ACTIVE && s.spec.endpoint == id) row.exes.push_back(s.spec.exe);
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

std::string SimPlayback::default_endpoint_id() {
  std::lock_guard l(mutex_);
  return default_id_;
}

AudioHandle SimPlayback::open_endpoint_volume(const std::string& id) {
  std::lock_guard l(mutex_);
  for (const auto& [eid, e] : endpoints_) {
    if (eid == id) return e.spec.has_volume ? hand_out(Kind::endpoint, 0, id) : 0;
  }
  return 0;
}

void SimPlayback::release_endpoint_volume(AudioHandle h) {
  std::lock_guard l(mutex_);
  if (find(h, Kind::endpoint)) handles_.erase(h);
}

float SimPlayback::endpoint_volume(AudioHandle h) {
  std::lock_guard l(mutex_);
  const Endpoint* e = endpoint_of(h);
  return e ? e->spec.volume : -1.0F;
}

int SimPlayback::endpoint_mute(AudioHandle h) {
  std::lock_guard l(mutex_);
  const Endpoint* e = endpoint_of(h);
  return e ? static_cast<int>(e->spec.mute) : -1;
}

std::uint32_t SimPlayback::set_endpoint_volume(AudioHandle h, float level) {
  std::lock_guard l(mutex_);
  Endpoint* e = endpoint_of(h);
  return change(e, "endpoint_volume", level, [&] { e->spec.volume = std::clamp(level, 0.0F, 1.0F); });
}

std::uint32_t SimPlayback::set_endpoint_mute(AudioHandle h, bool on) {
  std::lock_guard l(mutex_);
  Endpoint* e = endpoint_of(h);
  return change(e, "endpoint_mute", on ? 1.0 : 0.0, [&] { e->spec.mute = on; });
}

std::vector<MediaSession> SimPlayback::media_sessions() {
  std::lock_guard l(mutex_);
  std::vector<MediaSession> alle;
  for (std::size_t i = 0; i < media_.size(); ++i) {
    const Media& m = media_[i];
    alle.push_back({hand_out(Kind::media, static_cast<int>(i)), m.spec.source, m.spec.status, m.spec.can_pause});
  }
  return alle;
}

void SimPlayback::release_media(AudioHandle h) {
  std::lock_guard l(mutex_);
  if (find(h, Kind::media)) handles_.erase(h);
}

bool SimPlayback::media_pause(AudioHandle h) {
  std::lock_guard l(mutex_);
  Media* m = media_of(h);
  if (!m) return false;
  if (m->refuses) throw std::runtime_error("pause request failed (0x80004005)");
  record("pause", m->spec.source, 0.0);
  // Windows accepts a pause request even where nothing can pause.
  if (m->spec.can_pause && m->spec.status == MEDIA_PLAYING) m->spec.status = 5;
  return true;
}

bool SimPlayback::media_play(AudioHandle h) {
  std::lock_guard l(mutex_);
  Media* m = media_of(h);
  if (!m) return false;
  record("play", m->spec.source, 0.0);
  m->spec.status = MEDIA_PLAYING;
  return true;
}

}  // namespace quorvel::platform::sim

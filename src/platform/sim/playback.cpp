#include "platform/sim/playback.h"

#include <algorithm>

#include "platform/sim/state.h"
#include "platform/utf16.h"

namespace quorvel::platform::sim {

SimPlayback::SimPlayback(std::shared_ptr<State> state, std::shared_ptr<SimCoreAudio> core)
    : state_(std::move(state)), core_(std::move(core)) {}

void SimPlayback::ensure_endpoint(const std::string& id) {
  if (std::find(endpoints_.begin(), endpoints_.end(), id) != endpoints_.end()) return;
  endpoints_.push_back(id);
  CoreEndpointSpec e;
  e.id = id;
  core_->add_endpoint(e);
}

int SimPlayback::add_session(const SessionSpec& spec) {
  if (spec.pid != 0) {
    std::lock_guard guard(state_->mutex);
    if (!state_->process(spec.pid)) state_->processes.emplace(spec.pid, Process{spec.pid, to_utf16(spec.exe)});
  }
  ensure_endpoint(spec.endpoint);
  CoreSessionSpec s;
  s.endpoint = spec.endpoint;
  s.pid = spec.pid;
  s.state = spec.state;
  s.volume = spec.volume;
  s.mute = spec.mute;
  return core_->add_session(s);
}

void SimPlayback::end_session(int key) { core_->end_session(key); }
void SimPlayback::make_session_deaf(int key) { core_->make_session_deaf(key); }
void SimPlayback::make_session_unreadable(int key) { core_->make_session_unreadable(key); }
float SimPlayback::volume_of(int key) const { return core_->session_volume(key); }
bool SimPlayback::muted(int key) const { return core_->session_muted(key); }

void SimPlayback::add_endpoint(const EndpointSpec& spec, bool is_default) {
  endpoints_.push_back(spec.id);
  CoreEndpointSpec e;
  e.id = spec.id;
  e.name = spec.name;
  e.enumerator = spec.enumerator;
  e.volume = spec.volume;
  e.mute = spec.mute;
  e.has_volume = spec.has_volume;
  core_->add_endpoint(e);
  if (is_default) core_->set_default(com::eRender, spec.id);
}

void SimPlayback::make_endpoint_deaf(const std::string& id) { core_->make_endpoint_deaf(id); }
float SimPlayback::endpoint_volume_of(const std::string& id) const { return core_->endpoint_volume(id); }
bool SimPlayback::endpoint_muted(const std::string& id) const { return core_->endpoint_muted(id); }

int SimPlayback::add_media(const MediaSpec& spec) {
  CoreMediaSpec m;
  m.source = spec.source;
  m.status = spec.status;
  m.can_pause = spec.can_pause;
  return core_->add_media(m);
}

int SimPlayback::media_status(int key) const { return core_->media_status(key); }
void SimPlayback::make_media_refuse(int key) { core_->set_media_outcome(key, MediaOutcome::error); }

void SimPlayback::set_devices_unavailable(bool on) {
  core_->fail_call("CoCreateInstance", on ? com::COM_REGDB_E_CLASSNOTREG : com::COM_S_OK);
}

void SimPlayback::set_media_unavailable(bool on) {
  core_->fail_call("RoGetActivationFactory", on ? com::COM_REGDB_E_CLASSNOTREG : com::COM_S_OK);
}

std::vector<PlaybackCall> SimPlayback::calls() const { return core_->calls(); }

std::size_t SimPlayback::open_handles() const {
  const auto l = core_->ledger();
  return static_cast<std::size_t>(l.references - l.kept + l.hstrings);
}

int SimPlayback::opened() const { return core_->ledger().enumerators_made; }
int SimPlayback::closed() const { return core_->ledger().enumerators_gone; }

}  // namespace quorvel::platform::sim

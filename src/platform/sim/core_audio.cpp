#include "platform/sim/core_audio.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <functional>
#include <set>

#include "platform/utf16.h"

namespace quorvel::platform::sim {
namespace {

using com::Guid;
using com::HRESULT;

Guid known(std::string_view text) {
  Guid g;
  com::CLSIDFromString(to_utf16(text), &g);
  return g;
}

struct Ids {
  Guid unknown = known(com::ids::IUnknown);
  Guid enumerator_class = known(com::ids::CLSID_MMDeviceEnumerator);
  Guid enumerator = known(com::ids::IMMDeviceEnumerator);
  Guid collection = known(com::ids::IMMDeviceCollection);
  Guid device = known(com::ids::IMMDevice);
  Guid store = known(com::ids::IPropertyStore);
  Guid endpoint_volume = known(com::ids::IAudioEndpointVolume);
  Guid session_manager = known(com::ids::IAudioSessionManager2);
  Guid session_enumerator = known(com::ids::IAudioSessionEnumerator);
  Guid session_control = known(com::ids::IAudioSessionControl);
  Guid session_control2 = known(com::ids::IAudioSessionControl2);
  Guid simple_volume = known(com::ids::ISimpleAudioVolume);
  Guid async_info = known(com::ids::IAsyncInfo);
  Guid media_statics = known(com::ids::IMediaSessionManagerStatics);
  Guid audio_client = known(com::ids::IAudioClient);
  Guid capture_client = known(com::ids::IAudioCaptureClient);
  com::PropertyKey friendly_name{known(com::ids::FMTID_Device), 14};
  com::PropertyKey enumerator_name{known(com::ids::FMTID_Device), 24};
  com::PropertyKey form_factor{known(com::ids::FMTID_AudioEndpoint), 0};
};

const Ids& ids() {
  static const Ids einmal;
  return einmal;
}

}  // namespace

struct SimCoreAudio::Shared {
  std::mutex mutex;
  struct Session {
    CoreSessionSpec spec;
    bool deaf = false;
    bool gone = false;
    bool unreadable = false;
  };
  struct Endpoint {
    CoreEndpointSpec spec;
    bool deaf = false;
    bool invalid = false;
    std::deque<CorePacket> packets;
  };
  std::vector<Endpoint> endpoints;
  std::vector<Session> sessions;
  std::vector<CoreMediaSpec> media;
  MediaOutcome manager_outcome = MediaOutcome::completes;
  std::shared_ptr<Clock> clock;
  std::map<std::thread::id, int> ro_inits;
  std::map<int, std::string> defaults;
  std::map<std::string, HRESULT> failing;
  std::map<std::string, std::uint32_t> failing_index;
  std::thread::id interface_thread;
  std::map<std::thread::id, int> inits;
  std::set<const char16_t*> blocks;
  std::map<std::string, int> calls;
  CoreAudioLedger ledger;
  std::vector<PlaybackCall> changes;

  void record(std::string what, std::string target, double value) {
    changes.push_back({std::move(what), std::move(target), value, clock->now()});
  }

  com::HSTRING hstring(std::u16string_view text) {
    if (text.empty()) return nullptr;
    ++ledger.hstrings;
    return com::make_hstring(text);
  }

  ~Shared() {
    for (const char16_t* b : blocks) delete[] b;
  }

  // Counts the call and answers the failure chosen for it, S_OK otherwise.
  HRESULT enter(const std::string& method) {
    ++calls[method];
    const auto it = failing.find(method);
    return it == failing.end() ? com::COM_S_OK : it->second;
  }

  char16_t* text_block(const std::string& text) {
    const std::u16string wide = to_utf16(text);
    auto* block = new char16_t[wide.size() + 1];
    std::copy(wide.begin(), wide.end(), block);
    block[wide.size()] = u'\0';
    blocks.insert(block);
    ++ledger.blocks;
    return block;
  }

  // Whether the calling thread is in an apartment: its own initialisation,
  // or the toolkit's on the interface thread.
  bool joined(std::map<std::thread::id, int>& counts) const {
    const auto me = std::this_thread::get_id();
    return me == interface_thread || counts[me] > 0;
  }

  bool index_fails(const std::string& method, std::uint32_t index) const {
    const auto it = failing_index.find(method);
    return it != failing_index.end() && it->second == index;
  }

  Endpoint* endpoint(const std::string& id) {
    for (Endpoint& e : endpoints) {
      if (e.spec.id == id) return &e;
    }
    return nullptr;
  }

  // A binary block for CoTaskMemFree, kept with the text blocks.
  std::uint8_t* byte_block(const std::vector<std::uint8_t>& bytes) {
    auto* block = new char16_t[(bytes.size() + 1) / 2 + 1];
    std::memcpy(block, bytes.data(), bytes.size());
    blocks.insert(block);
    ++ledger.blocks;
    return reinterpret_cast<std::uint8_t*>(block);
  }

  void free_block(void* block) {
    const auto it = blocks.find(static_cast<const char16_t*>(block));
    if (it == blocks.end()) return;
    delete[] *it;
    blocks.erase(it);
    --ledger.blocks;
  }
};

namespace {

using Shared = SimCoreAudio::Shared;

// One simulated object with its own reference count, owned by the thread
// that obtained it. Made while the caller holds the shared lock.
template <class Iface>
class Object : public Iface {
 public:
  // `kept`: an object a thread holds for its whole life (the enumerator, the
  // media manager), counted apart from what one piece of work takes.
  Object(std::shared_ptr<Shared> shared, const Guid& iid, bool kept = false)
      : shared_(std::move(shared)), iid_(iid), owner_(std::this_thread::get_id()), kept_(kept) {
    count(1);
  }
  virtual ~Object() = default;

  HRESULT QueryInterface(const Guid& iid, void** out) override {
    if (out == nullptr) return com::COM_E_POINTER;
    *out = nullptr;
    std::lock_guard l(shared_->mutex);
    if (const HRESULT refused = check("QueryInterface"); refused != com::COM_S_OK) return refused;
    if (iid != ids().unknown && iid != iid_) {
      *out = other_interface(iid);
      return *out == nullptr ? com::COM_E_NOINTERFACE : com::COM_S_OK;
    }
    ++refs_;
    count(1);
    *out = static_cast<Iface*>(this);
    return com::COM_S_OK;
  }

  std::uint32_t AddRef() override {
    std::lock_guard l(shared_->mutex);
    if (!own_thread()) return refs_;
    count(1);
    return ++refs_;
  }

  std::uint32_t Release() override {
    const std::shared_ptr<Shared> shared = shared_;
    std::uint32_t left = 0;
    {
      std::lock_guard l(shared->mutex);
      if (!own_thread()) return refs_;
      count(-1);
      left = --refs_;
    }
    if (left == 0) delete this;
    return left;
  }

 protected:
  // An interface of this object reached through another object, made with
  // its own reference; null where there is none.
  virtual void* other_interface(const Guid&) { return nullptr; }
  // Every call: the thread first, then the failure chosen for the method.
  HRESULT check(const std::string& method) {
    if (!own_thread()) return com::COM_RPC_E_WRONG_THREAD;
    return shared_->enter(method);
  }
  bool own_thread() {
    if (std::this_thread::get_id() == owner_) return true;
    ++shared_->ledger.wrong_thread;
    return false;
  }
  void add_ref_locked() {
    ++refs_;
    count(1);
  }
  Shared& shared() { return *shared_; }
  const std::shared_ptr<Shared>& shared_ptr() { return shared_; }

 private:
  std::shared_ptr<Shared> shared_;
  Guid iid_;
  void count(int by) {
    shared_->ledger.references += by;
    if (kept_) shared_->ledger.kept += by;
  }

  std::thread::id owner_;
  bool kept_;
  std::uint32_t refs_ = 1;
};

// Both volume interfaces, over an endpoint or a session: a level outside
// 0.0 to 1.0 is refused, a deaf target answers success and keeps its value,
// a gone session answers AUDCLNT_E_DEVICE_INVALIDATED.
inline constexpr HRESULT AUDCLNT_E_DEVICE_INVALIDATED = com::hr(0x88890004u);

inline bool gone(const Shared::Session& s) { return s.gone; }
inline bool gone(const Shared::Endpoint&) { return false; }
inline bool unreadable(const Shared::Session& s) { return s.unreadable; }
inline bool unreadable(const Shared::Endpoint&) { return false; }
inline std::string name_of(const Shared::Session& s) { return std::to_string(s.spec.pid); }
inline std::string name_of(const Shared::Endpoint& e) { return e.spec.id; }

template <class Iface, class Target>
class Volume : public Object<Iface> {
 public:
  Volume(std::shared_ptr<Shared> s, const Guid& iid, std::vector<Target> Shared::*table, std::size_t index,
         const char* kind)
      : Object<Iface>(std::move(s), iid), table_(table), index_(index), kind_(kind) {}

 protected:
  HRESULT set_level(const char* method, float level) {
    std::lock_guard l(this->shared().mutex);
    if (const HRESULT refused = enter(method); refused != com::COM_S_OK) return refused;
    if (!(level >= 0.0F && level <= 1.0F)) return com::COM_E_INVALIDARG;
    this->shared().record(std::string(kind_) + "_volume", name_of(target()), level);
    if (!target().deaf) target().spec.volume = level;
    return com::COM_S_OK;
  }
  HRESULT get_level(const char* method, float* level) {
    if (level == nullptr) return com::COM_E_POINTER;
    std::lock_guard l(this->shared().mutex);
    if (const HRESULT refused = enter(method); refused != com::COM_S_OK) return refused;
    if (unreadable(target())) return com::COM_E_FAIL;
    *level = target().spec.volume;
    return com::COM_S_OK;
  }
  HRESULT set_mute(const char* method, std::int32_t mute) {
    std::lock_guard l(this->shared().mutex);
    if (const HRESULT refused = enter(method); refused != com::COM_S_OK) return refused;
    this->shared().record(std::string(kind_) + "_mute", name_of(target()), mute != 0 ? 1.0 : 0.0);
    if (!target().deaf) target().spec.mute = mute != 0;
    return com::COM_S_OK;
  }
  HRESULT get_mute(const char* method, std::int32_t* mute) {
    if (mute == nullptr) return com::COM_E_POINTER;
    std::lock_guard l(this->shared().mutex);
    if (const HRESULT refused = enter(method); refused != com::COM_S_OK) return refused;
    *mute = target().spec.mute ? 1 : 0;
    return com::COM_S_OK;
  }

 private:
  HRESULT enter(const char* method) {
    if (const HRESULT refused = this->check(method); refused != com::COM_S_OK) return refused;
    return gone(target()) ? AUDCLNT_E_DEVICE_INVALIDATED : com::COM_S_OK;
  }
  Target& target() { return (this->shared().*table_).at(index_); }
  std::vector<Target> Shared::*table_;
  std::size_t index_;
  const char* kind_;
};

class EndpointVolume final : public Volume<com::IAudioEndpointVolume, Shared::Endpoint> {
 public:
  EndpointVolume(std::shared_ptr<Shared> s, std::size_t endpoint)
      : Volume(std::move(s), ids().endpoint_volume, &Shared::endpoints, endpoint, "endpoint") {}
  HRESULT SetMasterVolumeLevelScalar(float v, const Guid*) override { return set_level("SetMasterVolumeLevelScalar", v); }
  HRESULT GetMasterVolumeLevelScalar(float* v) override { return get_level("GetMasterVolumeLevelScalar", v); }
  HRESULT SetMute(std::int32_t m, const Guid*) override { return set_mute("SetMute", m); }
  HRESULT GetMute(std::int32_t* m) override { return get_mute("GetMute", m); }
};

class SimpleVolume final : public Volume<com::ISimpleAudioVolume, Shared::Session> {
 public:
  SimpleVolume(std::shared_ptr<Shared> s, std::size_t session)
      : Volume(std::move(s), ids().simple_volume, &Shared::sessions, session, "session") {}
  HRESULT SetMasterVolume(float v, const Guid*) override { return set_level("SetMasterVolume", v); }
  HRESULT GetMasterVolume(float* v) override { return get_level("GetMasterVolume", v); }
  HRESULT SetMute(std::int32_t m, const Guid*) override { return set_mute("SetSessionMute", m); }
  HRESULT GetMute(std::int32_t* m) override { return get_mute("GetSessionMute", m); }
};

class SessionControl final : public Object<com::IAudioSessionControl2> {
 public:
  SessionControl(std::shared_ptr<Shared> s, std::size_t session)
      : Object(std::move(s), ids().session_control), session_(session) {}

  HRESULT GetState(std::int32_t* state) override {
    if (state == nullptr) return com::COM_E_POINTER;
    std::lock_guard l(shared().mutex);
    if (const HRESULT refused = check("GetState"); refused != com::COM_S_OK) return refused;
    if (shared().sessions.at(session_).gone) return AUDCLNT_E_DEVICE_INVALIDATED;
    *state = spec().state;
    return com::COM_S_OK;
  }
  HRESULT GetProcessId(std::uint32_t* pid) override {
    if (pid == nullptr) return com::COM_E_POINTER;
    std::lock_guard l(shared().mutex);
    if (const HRESULT refused = check("GetProcessId"); refused != com::COM_S_OK) return refused;
    *pid = spec().pid;
    return com::COM_S_OK;
  }

 private:
  void* other_interface(const Guid& iid) override {
    if (iid == ids().session_control2 && spec().has_control2) {
      add_ref_locked();
      return static_cast<com::IAudioSessionControl2*>(this);
    }
    if (iid == ids().simple_volume && spec().has_volume) {
      return static_cast<com::ISimpleAudioVolume*>(new SimpleVolume(shared_ptr(), session_));
    }
    return nullptr;
  }
  const CoreSessionSpec& spec() { return shared().sessions.at(session_).spec; }
  std::size_t session_;
};

class SessionEnumerator final : public Object<com::IAudioSessionEnumerator> {
 public:
  SessionEnumerator(std::shared_ptr<Shared> s, std::vector<std::size_t> members)
      : Object(std::move(s), ids().session_enumerator), members_(std::move(members)) {}

  HRESULT GetCount(std::int32_t* count) override {
    if (count == nullptr) return com::COM_E_POINTER;
    std::lock_guard l(shared().mutex);
    if (const HRESULT refused = check("GetSessionCount"); refused != com::COM_S_OK) return refused;
    *count = static_cast<std::int32_t>(members_.size());
    return com::COM_S_OK;
  }
  HRESULT GetSession(std::int32_t index, com::IAudioSessionControl** out) override {
    if (out == nullptr) return com::COM_E_POINTER;
    *out = nullptr;
    std::lock_guard l(shared().mutex);
    if (const HRESULT refused = check("GetSession"); refused != com::COM_S_OK) return refused;
    if (index < 0 || static_cast<std::size_t>(index) >= members_.size()) return com::COM_E_INVALIDARG;
    if (shared().index_fails("GetSession", static_cast<std::uint32_t>(index))) return com::COM_E_FAIL;
    *out = new SessionControl(shared_ptr(), members_[static_cast<std::size_t>(index)]);
    return com::COM_S_OK;
  }

 private:
  std::vector<std::size_t> members_;
};

class SessionManager final : public Object<com::IAudioSessionManager2> {
 public:
  SessionManager(std::shared_ptr<Shared> s, std::string endpoint)
      : Object(std::move(s), ids().session_manager), endpoint_(std::move(endpoint)) {}

  HRESULT GetSessionEnumerator(com::IAudioSessionEnumerator** out) override {
    if (out == nullptr) return com::COM_E_POINTER;
    *out = nullptr;
    std::lock_guard l(shared().mutex);
    if (const HRESULT refused = check("GetSessionEnumerator"); refused != com::COM_S_OK) return refused;
    std::vector<std::size_t> members;
    for (std::size_t i = 0; i < shared().sessions.size(); ++i) {
      const auto& session = shared().sessions[i];
      if (session.spec.endpoint == endpoint_ && !session.gone) members.push_back(i);
    }
    *out = new SessionEnumerator(shared_ptr(), std::move(members));
    return com::COM_S_OK;
  }

 private:
  std::string endpoint_;
};

class PropertyStore final : public Object<com::IPropertyStore> {
 public:
  PropertyStore(std::shared_ptr<Shared> s, std::size_t endpoint)
      : Object(std::move(s), ids().store), endpoint_(endpoint) {}

  HRESULT GetValue(const com::PropertyKey& key, com::PropVariant* value) override {
    std::lock_guard l(shared().mutex);
    if (const HRESULT refused = check("GetValue"); refused != com::COM_S_OK) return refused;
    if (value == nullptr) return com::COM_E_POINTER;
    *value = com::PropVariant();
    const CoreEndpointSpec& e = shared().endpoints.at(endpoint_).spec;
    if (key == ids().friendly_name || key == ids().enumerator_name) {
      value->vt = com::VT_LPWSTR;
      value->pwszVal = shared().text_block(key == ids().friendly_name ? e.name : e.enumerator);
    } else if (key == ids().form_factor && e.form_factor) {
      value->vt = com::VT_UI4;
      value->ulVal = *e.form_factor;
    }
    return com::COM_S_OK;
  }

 private:
  std::size_t endpoint_;
};

std::vector<std::uint8_t> default_mix_format() {
  // 32-bit float stereo at 48 kHz, front left and right.
  return {0xFE, 0xFF, 2, 0, 0x80, 0xBB, 0, 0, 0x00, 0xDC, 0x05, 0x00, 8, 0, 32, 0, 22, 0, 32, 0, 3, 0, 0, 0,
          3, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
}

constexpr HRESULT DEVICE_INVALIDATED = com::hr(0x88890004u);

class CaptureClient final : public Object<com::IAudioCaptureClient> {
 public:
  CaptureClient(std::shared_ptr<Shared> s, std::size_t endpoint)
      : Object(std::move(s), ids().capture_client), endpoint_(endpoint) {}

  HRESULT GetNextPacketSize(std::uint32_t* frames) override {
    if (frames == nullptr) return com::COM_E_POINTER;
    std::lock_guard l(shared().mutex);
    if (const HRESULT refused = refuse("GetNextPacketSize"); refused != com::COM_S_OK) return refused;
    const auto& q = shared().endpoints.at(endpoint_).packets;
    *frames = held_ ? held_->frames : (q.empty() ? 0 : q.front().frames);
    return com::COM_S_OK;
  }

  HRESULT GetBuffer(const std::uint8_t** data, std::uint32_t* frames, std::uint32_t* flags,
                    std::uint64_t* device_position, std::uint64_t* qpc) override {
    if (data == nullptr || frames == nullptr || flags == nullptr) return com::COM_E_POINTER;
    *data = nullptr;
    *frames = 0;
    std::lock_guard l(shared().mutex);
    if (const HRESULT refused = refuse("GetBuffer"); refused != com::COM_S_OK) return refused;
    auto& q = shared().endpoints.at(endpoint_).packets;
    if (!held_) {
      if (q.empty()) return com::AUDCLNT_S_BUFFER_EMPTY;
      held_ = std::move(q.front());
      q.pop_front();
    }
    if (held_->empty_buffer) {
      held_.reset();
      return com::AUDCLNT_S_BUFFER_EMPTY;
    }
    *data = reinterpret_cast<const std::uint8_t*>(held_->bytes.data());
    *frames = held_->frames;
    *flags = held_->flags;
    if (device_position) *device_position = position_;
    if (qpc) *qpc = static_cast<std::uint64_t>(held_->qpc.count()) * 10;
    return com::COM_S_OK;
  }

  HRESULT ReleaseBuffer(std::uint32_t frames) override {
    std::lock_guard l(shared().mutex);
    if (const HRESULT refused = refuse("ReleaseBuffer"); refused != com::COM_S_OK) return refused;
    if (!held_) return frames == 0 ? com::COM_S_OK : com::COM_E_INVALIDARG;
    position_ += held_->frames;
    held_.reset();
    return com::COM_S_OK;
  }

 private:
  HRESULT refuse(const std::string& method) {
    if (const HRESULT refused = check(method); refused != com::COM_S_OK) return refused;
    return shared().endpoints.at(endpoint_).invalid ? DEVICE_INVALIDATED : com::COM_S_OK;
  }
  std::size_t endpoint_;
  std::optional<CorePacket> held_;
  std::uint64_t position_ = 0;
};

class AudioClient final : public Object<com::IAudioClient> {
 public:
  AudioClient(std::shared_ptr<Shared> s, std::size_t endpoint)
      : Object(std::move(s), ids().audio_client), endpoint_(endpoint) {}

  HRESULT Initialize(std::uint32_t mode, std::uint32_t flags, std::int64_t, std::int64_t, const std::uint8_t* format,
                     const Guid*) override {
    if (format == nullptr) return com::COM_E_POINTER;
    std::lock_guard l(shared().mutex);
    if (const HRESULT refused = refuse("Initialize"); refused != com::COM_S_OK) return refused;
    if (initialised_) return com::AUDCLNT_E_ALREADY_INITIALIZED;
    if (mode != com::AUDCLNT_SHAREMODE_SHARED) return com::COM_E_INVALIDARG;
    const auto& e = shared().endpoints.at(endpoint_).spec;
    if ((flags & com::AUDCLNT_STREAMFLAGS_LOOPBACK) != 0 && e.flow != com::eRender) {
      return com::AUDCLNT_E_WRONG_ENDPOINT_TYPE;
    }
    initialised_ = true;
    return com::COM_S_OK;
  }
  HRESULT GetBufferSize(std::uint32_t* frames) override {
    if (frames == nullptr) return com::COM_E_POINTER;
    std::lock_guard l(shared().mutex);
    if (const HRESULT refused = refuse("GetBufferSize"); refused != com::COM_S_OK) return refused;
    if (!initialised_) return com::AUDCLNT_E_NOT_INITIALIZED;
    *frames = 48000;
    return com::COM_S_OK;
  }
  HRESULT GetMixFormat(std::uint8_t** format) override {
    if (format == nullptr) return com::COM_E_POINTER;
    *format = nullptr;
    std::lock_guard l(shared().mutex);
    if (const HRESULT refused = refuse("GetMixFormat"); refused != com::COM_S_OK) return refused;
    const auto& e = shared().endpoints.at(endpoint_).spec;
    *format = shared().byte_block(e.mix_format.empty() ? default_mix_format() : e.mix_format);
    return com::COM_S_OK;
  }
  HRESULT Start() override { return state("Start"); }
  HRESULT Stop() override { return state("Stop"); }
  HRESULT GetService(const Guid& iid, void** out) override {
    if (out == nullptr) return com::COM_E_POINTER;
    *out = nullptr;
    std::lock_guard l(shared().mutex);
    if (const HRESULT refused = refuse("GetService"); refused != com::COM_S_OK) return refused;
    if (!initialised_) return com::AUDCLNT_E_NOT_INITIALIZED;
    if (iid != ids().capture_client) return com::COM_E_NOINTERFACE;
    *out = static_cast<com::IAudioCaptureClient*>(new CaptureClient(shared_ptr(), endpoint_));
    return com::COM_S_OK;
  }

 private:
  HRESULT state(const std::string& method) {
    std::lock_guard l(shared().mutex);
    if (const HRESULT refused = refuse(method); refused != com::COM_S_OK) return refused;
    return initialised_ ? com::COM_S_OK : com::AUDCLNT_E_NOT_INITIALIZED;
  }
  HRESULT refuse(const std::string& method) {
    if (const HRESULT refused = check(method); refused != com::COM_S_OK) return refused;
    return shared().endpoints.at(endpoint_).invalid ? DEVICE_INVALIDATED : com::COM_S_OK;
  }
  std::size_t endpoint_;
  bool initialised_ = false;
};

class Device final : public Object<com::IMMDevice> {
 public:
  Device(std::shared_ptr<Shared> s, std::size_t endpoint) : Object(std::move(s), ids().device), endpoint_(endpoint) {}

  HRESULT Activate(const Guid& iid, std::uint32_t, void*, void** out) override {
    if (out == nullptr) return com::COM_E_POINTER;
    *out = nullptr;
    std::lock_guard l(shared().mutex);
    if (const HRESULT refused = check("Activate"); refused != com::COM_S_OK) return refused;
    const CoreEndpointSpec& e = shared().endpoints.at(endpoint_).spec;
    if (iid == ids().endpoint_volume && e.has_volume) {
      *out = static_cast<com::IAudioEndpointVolume*>(new EndpointVolume(shared_ptr(), endpoint_));
    } else if (iid == ids().session_manager && e.has_sessions) {
      *out = static_cast<com::IAudioSessionManager2*>(new SessionManager(shared_ptr(), e.id));
    } else if (iid == ids().audio_client) {
      if (shared().endpoints.at(endpoint_).invalid) return DEVICE_INVALIDATED;
      *out = static_cast<com::IAudioClient*>(new AudioClient(shared_ptr(), endpoint_));
    } else {
      return com::COM_E_NOINTERFACE;
    }
    return com::COM_S_OK;
  }

  HRESULT OpenPropertyStore(std::uint32_t, com::IPropertyStore** out) override {
    if (out == nullptr) return com::COM_E_POINTER;
    *out = nullptr;
    std::lock_guard l(shared().mutex);
    if (const HRESULT refused = check("OpenPropertyStore"); refused != com::COM_S_OK) return refused;
    *out = new PropertyStore(shared_ptr(), endpoint_);
    return com::COM_S_OK;
  }

  HRESULT GetId(char16_t** out) override {
    if (out == nullptr) return com::COM_E_POINTER;
    *out = nullptr;
    std::lock_guard l(shared().mutex);
    if (const HRESULT refused = check("GetId"); refused != com::COM_S_OK) return refused;
    *out = shared().text_block(shared().endpoints.at(endpoint_).spec.id);
    return com::COM_S_OK;
  }

 private:
  std::size_t endpoint_;
};

class Collection final : public Object<com::IMMDeviceCollection> {
 public:
  Collection(std::shared_ptr<Shared> s, std::vector<std::size_t> members)
      : Object(std::move(s), ids().collection), members_(std::move(members)) {}

  HRESULT GetCount(std::uint32_t* count) override {
    if (count == nullptr) return com::COM_E_POINTER;
    std::lock_guard l(shared().mutex);
    if (const HRESULT refused = check("GetCount"); refused != com::COM_S_OK) return refused;
    *count = static_cast<std::uint32_t>(members_.size());
    return com::COM_S_OK;
  }

  HRESULT Item(std::uint32_t index, com::IMMDevice** out) override {
    if (out == nullptr) return com::COM_E_POINTER;
    *out = nullptr;
    std::lock_guard l(shared().mutex);
    if (const HRESULT refused = check("Item"); refused != com::COM_S_OK) return refused;
    if (index >= members_.size()) return com::COM_E_INVALIDARG;
    if (shared().index_fails("Item", index)) return com::COM_E_FAIL;
    *out = new Device(shared_ptr(), members_[index]);
    return com::COM_S_OK;
  }

 private:
  std::vector<std::size_t> members_;
};

class Enumerator final : public Object<com::IMMDeviceEnumerator> {
 public:
  // Made under the shared lock; gone after it was given back.
  explicit Enumerator(std::shared_ptr<Shared> s) : Object(std::move(s), ids().enumerator, true) {
    ++shared().ledger.enumerators_made;
  }
  ~Enumerator() override {
    std::lock_guard l(shared().mutex);
    ++shared().ledger.enumerators_gone;
  }

  HRESULT EnumAudioEndpoints(int flow, std::uint32_t mask, com::IMMDeviceCollection** out) override {
    if (out == nullptr) return com::COM_E_POINTER;
    *out = nullptr;
    std::lock_guard l(shared().mutex);
    if (const HRESULT refused = check("EnumAudioEndpoints"); refused != com::COM_S_OK) return refused;
    std::vector<std::size_t> members;
    const auto& all = shared().endpoints;
    for (std::size_t i = 0; i < all.size(); ++i) {
      if (all[i].spec.flow == flow && (all[i].spec.state & mask) != 0) members.push_back(i);
    }
    *out = new Collection(shared_ptr(), std::move(members));
    return com::COM_S_OK;
  }

  HRESULT GetDefaultAudioEndpoint(int flow, int, com::IMMDevice** out) override {
    if (out == nullptr) return com::COM_E_POINTER;
    *out = nullptr;
    std::lock_guard l(shared().mutex);
    if (const HRESULT refused = check("GetDefaultAudioEndpoint"); refused != com::COM_S_OK) return refused;
    const auto d = shared().defaults.find(flow);
    if (d == shared().defaults.end()) return com::COM_E_NOTFOUND;
    const auto i = find(d->second);
    if (!i || shared().endpoints[*i].spec.state != com::DEVICE_STATE_ACTIVE) return com::COM_E_NOTFOUND;
    *out = new Device(shared_ptr(), *i);
    return com::COM_S_OK;
  }

  HRESULT GetDevice(const char16_t* id, com::IMMDevice** out) override {
    if (out == nullptr || id == nullptr) return com::COM_E_POINTER;
    *out = nullptr;
    std::lock_guard l(shared().mutex);
    if (const HRESULT refused = check("GetDevice"); refused != com::COM_S_OK) return refused;
    const auto i = find(to_utf8(id));
    if (!i) return com::COM_E_NOTFOUND;
    *out = new Device(shared_ptr(), *i);
    return com::COM_S_OK;
  }

 private:
  std::optional<std::size_t> find(const std::string& id) {
    const auto& all = shared().endpoints;
    for (std::size_t i = 0; i < all.size(); ++i) {
      if (all[i].spec.id == id) return i;
    }
    return std::nullopt;
  }
};


using com::IAsyncOperation;
using Manager = com::IGlobalSystemMediaTransportControlsSessionManager;
using MediaSession = com::IGlobalSystemMediaTransportControlsSession;
using PlaybackInfo = com::IGlobalSystemMediaTransportControlsSessionPlaybackInfo;
using PlaybackControls = com::IGlobalSystemMediaTransportControlsSessionPlaybackControls;

// When an operation ends and how; shared by the operation and its IAsyncInfo.
struct OpState {
  MediaOutcome outcome;
  Micros ready_at;
};

class AsyncInfo final : public Object<com::IAsyncInfo> {
 public:
  AsyncInfo(std::shared_ptr<Shared> s, std::shared_ptr<const OpState> op)
      : Object(std::move(s), ids().async_info), op_(std::move(op)) {}

  HRESULT get_Status(std::int32_t* status) override {
    if (status == nullptr) return com::COM_E_POINTER;
    std::lock_guard l(shared().mutex);
    if (const HRESULT refused = check("get_Status"); refused != com::COM_S_OK) return refused;
    switch (op_->outcome) {
      case MediaOutcome::hangs: *status = com::AsyncStatusStarted; break;
      case MediaOutcome::canceled: *status = com::AsyncStatusCanceled; break;
      case MediaOutcome::error: *status = com::AsyncStatusError; break;
      default:
        *status = shared().clock->now() >= op_->ready_at ? com::AsyncStatusCompleted : com::AsyncStatusStarted;
    }
    return com::COM_S_OK;
  }

 private:
  std::shared_ptr<const OpState> op_;
};

template <class T>
class Operation final : public Object<IAsyncOperation<T>> {
 public:
  using Results = std::function<HRESULT(Shared&, const std::shared_ptr<Shared>&, T*)>;
  Operation(std::shared_ptr<Shared> s, std::shared_ptr<const OpState> op, Results results)
      : Object<IAsyncOperation<T>>(std::move(s), ids().unknown), op_(std::move(op)), results_(std::move(results)) {}

  HRESULT GetResults(T* result) override {
    if (result == nullptr) return com::COM_E_POINTER;
    std::lock_guard l(this->shared().mutex);
    if (const HRESULT refused = this->check("GetResults"); refused != com::COM_S_OK) return refused;
    return results_(this->shared(), this->shared_ptr(), result);
  }

 private:
  void* other_interface(const Guid& iid) override {
    if (iid != ids().async_info) return nullptr;
    return static_cast<com::IAsyncInfo*>(new AsyncInfo(this->shared_ptr(), op_));
  }
  std::shared_ptr<const OpState> op_;
  Results results_;
};

class Controls final : public Object<PlaybackControls> {
 public:
  Controls(std::shared_ptr<Shared> s, std::size_t media) : Object(std::move(s), ids().unknown), media_(media) {}
  HRESULT get_IsPauseEnabled(std::uint8_t* value) override {
    if (value == nullptr) return com::COM_E_POINTER;
    std::lock_guard l(shared().mutex);
    if (const HRESULT refused = check("get_IsPauseEnabled"); refused != com::COM_S_OK) return refused;
    *value = shared().media.at(media_).can_pause ? 1 : 0;
    return com::COM_S_OK;
  }

 private:
  std::size_t media_;
};

class Info final : public Object<PlaybackInfo> {
 public:
  Info(std::shared_ptr<Shared> s, std::size_t media) : Object(std::move(s), ids().unknown), media_(media) {}
  HRESULT get_Controls(PlaybackControls** out) override {
    if (out == nullptr) return com::COM_E_POINTER;
    *out = nullptr;
    std::lock_guard l(shared().mutex);
    if (const HRESULT refused = check("get_Controls"); refused != com::COM_S_OK) return refused;
    if (!shared().media.at(media_).controls_readable) return com::COM_E_FAIL;
    *out = new Controls(shared_ptr(), media_);
    return com::COM_S_OK;
  }
  HRESULT get_PlaybackStatus(std::int32_t* status) override {
    if (status == nullptr) return com::COM_E_POINTER;
    std::lock_guard l(shared().mutex);
    if (const HRESULT refused = check("get_PlaybackStatus"); refused != com::COM_S_OK) return refused;
    const CoreMediaSpec& m = shared().media.at(media_);
    if (!m.status_readable) return com::COM_E_FAIL;
    *status = m.status;
    return com::COM_S_OK;
  }

 private:
  std::size_t media_;
};

class Player final : public Object<MediaSession> {
 public:
  Player(std::shared_ptr<Shared> s, std::size_t media) : Object(std::move(s), ids().unknown), media_(media) {}

  HRESULT get_SourceAppUserModelId(com::HSTRING* out) override {
    if (out == nullptr) return com::COM_E_POINTER;
    *out = nullptr;
    std::lock_guard l(shared().mutex);
    if (const HRESULT refused = check("get_SourceAppUserModelId"); refused != com::COM_S_OK) return refused;
    *out = shared().hstring(to_utf16(shared().media.at(media_).source));
    return com::COM_S_OK;
  }
  HRESULT GetPlaybackInfo(PlaybackInfo** out) override {
    if (out == nullptr) return com::COM_E_POINTER;
    *out = nullptr;
    std::lock_guard l(shared().mutex);
    if (const HRESULT refused = check("GetPlaybackInfo"); refused != com::COM_S_OK) return refused;
    if (!shared().media.at(media_).info_readable) return com::COM_E_FAIL;
    *out = new Info(shared_ptr(), media_);
    return com::COM_S_OK;
  }
  HRESULT TryPlayAsync(IAsyncOperation<std::uint8_t>** out) override {
    return request("TryPlayAsync", com::PlaybackStatusPaused, com::PlaybackStatusPlaying, out);
  }
  HRESULT TryPauseAsync(IAsyncOperation<std::uint8_t>** out) override {
    return request("TryPauseAsync", com::PlaybackStatusPlaying, com::PlaybackStatusPaused, out);
  }

 private:
  // Windows answers true whether or not the player could follow; only a
  // player that has gone away refuses.
  HRESULT request(const char* method, std::int32_t from, std::int32_t to, IAsyncOperation<std::uint8_t>** out) {
    if (out == nullptr) return com::COM_E_POINTER;
    *out = nullptr;
    std::lock_guard l(shared().mutex);
    if (const HRESULT refused = check(method); refused != com::COM_S_OK) return refused;
    CoreMediaSpec& m = shared().media.at(media_);
    if (m.outcome == MediaOutcome::gone) return com::COM_RPC_S_SERVER_UNAVAILABLE;
    if (m.outcome == MediaOutcome::completes) {
      shared().record(to == com::PlaybackStatusPaused ? "pause" : "play", m.source, 0.0);
      if (m.status == from && (to != com::PlaybackStatusPaused || m.can_pause)) m.status = to;
    }
    auto op = std::make_shared<OpState>(OpState{m.outcome, shared().clock->now() + m.delay});
    *out = new Operation<std::uint8_t>(shared_ptr(), op, [](Shared&, const std::shared_ptr<Shared>&, std::uint8_t* r) {
      *r = 1;
      return com::COM_S_OK;
    });
    return com::COM_S_OK;
  }
  std::size_t media_;
};

class Players final : public Object<com::IVectorView<MediaSession*>> {
 public:
  Players(std::shared_ptr<Shared> s, std::size_t count) : Object(std::move(s), ids().unknown), count_(count) {}
  HRESULT GetAt(std::uint32_t index, MediaSession** out) override {
    if (out == nullptr) return com::COM_E_POINTER;
    *out = nullptr;
    std::lock_guard l(shared().mutex);
    if (const HRESULT refused = check("GetAt"); refused != com::COM_S_OK) return refused;
    if (index >= count_) return com::COM_E_INVALIDARG;
    if (shared().index_fails("GetAt", index)) return com::COM_E_FAIL;
    *out = new Player(shared_ptr(), index);
    return com::COM_S_OK;
  }
  HRESULT get_Size(std::uint32_t* size) override {
    if (size == nullptr) return com::COM_E_POINTER;
    std::lock_guard l(shared().mutex);
    if (const HRESULT refused = check("get_Size"); refused != com::COM_S_OK) return refused;
    *size = static_cast<std::uint32_t>(count_);
    return com::COM_S_OK;
  }

 private:
  std::size_t count_;
};

class MediaManager final : public Object<Manager> {
 public:
  explicit MediaManager(std::shared_ptr<Shared> s) : Object(std::move(s), ids().unknown, true) {}
  HRESULT GetSessions(com::IVectorView<MediaSession*>** out) override {
    if (out == nullptr) return com::COM_E_POINTER;
    *out = nullptr;
    std::lock_guard l(shared().mutex);
    if (const HRESULT refused = check("GetSessions"); refused != com::COM_S_OK) return refused;
    *out = new Players(shared_ptr(), shared().media.size());
    return com::COM_S_OK;
  }
};

class MediaStatics final : public Object<com::IGlobalSystemMediaTransportControlsSessionManagerStatics> {
 public:
  explicit MediaStatics(std::shared_ptr<Shared> s) : Object(std::move(s), ids().media_statics) {}
  HRESULT RequestAsync(IAsyncOperation<Manager*>** out) override {
    if (out == nullptr) return com::COM_E_POINTER;
    *out = nullptr;
    std::lock_guard l(shared().mutex);
    if (const HRESULT refused = check("RequestAsync"); refused != com::COM_S_OK) return refused;
    auto op = std::make_shared<OpState>(OpState{shared().manager_outcome, shared().clock->now()});
    *out = new Operation<Manager*>(shared_ptr(), op, [](Shared&, const std::shared_ptr<Shared>& s, Manager** r) {
      *r = new MediaManager(s);
      return com::COM_S_OK;
    });
    return com::COM_S_OK;
  }
};

}  // namespace

SimCoreAudio::SimCoreAudio(std::shared_ptr<Clock> clock) : shared_(std::make_shared<Shared>()) {
  shared_->clock = std::move(clock);
}
SimCoreAudio::~SimCoreAudio() = default;

void SimCoreAudio::add_endpoint(const CoreEndpointSpec& spec) {
  std::lock_guard l(shared_->mutex);
  Shared::Endpoint e;
  e.spec = spec;
  shared_->endpoints.push_back(std::move(e));
}

int SimCoreAudio::add_media(const CoreMediaSpec& spec) {
  std::lock_guard l(shared_->mutex);
  shared_->media.push_back(spec);
  return static_cast<int>(shared_->media.size()) - 1;
}

std::int32_t SimCoreAudio::media_status(int key) const {
  std::lock_guard l(shared_->mutex);
  return shared_->media.at(static_cast<std::size_t>(key)).status;
}

void SimCoreAudio::set_media_outcome(int key, MediaOutcome outcome) {
  std::lock_guard l(shared_->mutex);
  shared_->media.at(static_cast<std::size_t>(key)).outcome = outcome;
}

void SimCoreAudio::set_manager_outcome(MediaOutcome outcome) {
  std::lock_guard l(shared_->mutex);
  shared_->manager_outcome = outcome;
}

int SimCoreAudio::add_session(const CoreSessionSpec& spec) {
  std::lock_guard l(shared_->mutex);
  shared_->sessions.push_back({spec});
  return static_cast<int>(shared_->sessions.size()) - 1;
}

void SimCoreAudio::make_session_deaf(int key) {
  std::lock_guard l(shared_->mutex);
  shared_->sessions.at(static_cast<std::size_t>(key)).deaf = true;
}

void SimCoreAudio::end_session(int key) {
  std::lock_guard l(shared_->mutex);
  shared_->sessions.at(static_cast<std::size_t>(key)).gone = true;
}

void SimCoreAudio::make_session_unreadable(int key) {
  std::lock_guard l(shared_->mutex);
  shared_->sessions.at(static_cast<std::size_t>(key)).unreadable = true;
}

std::vector<PlaybackCall> SimCoreAudio::calls() const {
  std::lock_guard l(shared_->mutex);
  return shared_->changes;
}

void SimCoreAudio::make_endpoint_deaf(const std::string& id) {
  std::lock_guard l(shared_->mutex);
  if (auto* e = shared_->endpoint(id)) e->deaf = true;
}

float SimCoreAudio::session_volume(int key) const {
  std::lock_guard l(shared_->mutex);
  return shared_->sessions.at(static_cast<std::size_t>(key)).spec.volume;
}

bool SimCoreAudio::session_muted(int key) const {
  std::lock_guard l(shared_->mutex);
  return shared_->sessions.at(static_cast<std::size_t>(key)).spec.mute;
}

float SimCoreAudio::endpoint_volume(const std::string& id) const {
  std::lock_guard l(shared_->mutex);
  const auto* e = shared_->endpoint(id);
  return e ? e->spec.volume : -1.0F;
}

bool SimCoreAudio::endpoint_muted(const std::string& id) const {
  std::lock_guard l(shared_->mutex);
  const auto* e = shared_->endpoint(id);
  return e && e->spec.mute;
}

void SimCoreAudio::set_default(int flow, const std::string& id) {
  std::lock_guard l(shared_->mutex);
  if (id.empty()) {
    shared_->defaults.erase(flow);
  } else {
    shared_->defaults[flow] = id;
  }
}

void SimCoreAudio::add_packets(const std::string& id, std::vector<CorePacket> packets) {
  std::lock_guard l(shared_->mutex);
  if (auto* e = shared_->endpoint(id)) {
    for (auto& p : packets) e->packets.push_back(std::move(p));
  }
}

void SimCoreAudio::invalidate(const std::string& id) {
  std::lock_guard l(shared_->mutex);
  if (auto* e = shared_->endpoint(id)) e->invalid = true;
}

void SimCoreAudio::fail_call(const std::string& method, com::HRESULT code) {
  std::lock_guard l(shared_->mutex);
  shared_->failing[method] = code;
}

void SimCoreAudio::fail_index(const std::string& method, std::uint32_t index) {
  std::lock_guard l(shared_->mutex);
  shared_->failing_index[method] = index;
}

void SimCoreAudio::set_interface_thread(std::thread::id id) {
  std::lock_guard l(shared_->mutex);
  shared_->interface_thread = id;
}

CoreAudioLedger SimCoreAudio::ledger() const {
  std::lock_guard l(shared_->mutex);
  return shared_->ledger;
}

int SimCoreAudio::calls(const std::string& method) const {
  std::lock_guard l(shared_->mutex);
  const auto it = shared_->calls.find(method);
  return it == shared_->calls.end() ? 0 : it->second;
}

com::HRESULT SimCoreAudio::CoInitializeEx(void*, std::uint32_t coinit) {
  std::lock_guard l(shared_->mutex);
  if (const HRESULT refused = shared_->enter("CoInitializeEx"); refused != com::COM_S_OK) return refused;
  const auto me = std::this_thread::get_id();
  if (me == shared_->interface_thread && coinit == com::COINIT_MULTITHREADED) return com::COM_RPC_E_CHANGED_MODE;
  return shared_->inits[me]++ == 0 ? com::COM_S_OK : com::COM_S_FALSE;
}

void SimCoreAudio::CoUninitialize() {
  std::lock_guard l(shared_->mutex);
  shared_->enter("CoUninitialize");
  int& count = shared_->inits[std::this_thread::get_id()];
  if (count == 0) {
    ++shared_->ledger.unbalanced_uninit;
  } else {
    --count;
  }
}

com::HRESULT SimCoreAudio::CoCreateInstance(const com::Guid& clsid, com::IUnknown* outer, std::uint32_t,
                                            const com::Guid& iid, void** out) {
  if (out == nullptr) return com::COM_E_POINTER;
  *out = nullptr;
  std::lock_guard l(shared_->mutex);
  if (const HRESULT refused = shared_->enter("CoCreateInstance"); refused != com::COM_S_OK) return refused;
  if (!shared_->joined(shared_->inits)) return com::COM_CO_E_NOTINITIALIZED;
  if (clsid != ids().enumerator_class || outer != nullptr) return com::COM_REGDB_E_CLASSNOTREG;
  if (iid != ids().enumerator && iid != ids().unknown) return com::COM_E_NOINTERFACE;
  *out = static_cast<com::IMMDeviceEnumerator*>(new Enumerator(shared_));
  return com::COM_S_OK;
}

void SimCoreAudio::CoTaskMemFree(void* block) {
  if (block == nullptr) return;
  std::lock_guard l(shared_->mutex);
  shared_->free_block(block);
}

com::HRESULT SimCoreAudio::PropVariantClear(com::PropVariant* value) {
  if (value == nullptr) return com::COM_E_POINTER;
  std::lock_guard l(shared_->mutex);
  shared_->enter("PropVariantClear");
  if (value->vt == com::VT_LPWSTR) shared_->free_block(value->pwszVal);
  *value = com::PropVariant();
  return com::COM_S_OK;
}

com::HRESULT SimCoreAudio::WindowsCreateString(const char16_t* text, std::uint32_t length, com::HSTRING* out) {
  if (out == nullptr) return com::COM_E_POINTER;
  *out = nullptr;
  std::lock_guard l(shared_->mutex);
  if (const HRESULT refused = shared_->enter("WindowsCreateString"); refused != com::COM_S_OK) return refused;
  *out = shared_->hstring(std::u16string_view(text, length));
  return com::COM_S_OK;
}

com::HRESULT SimCoreAudio::WindowsDeleteString(com::HSTRING h) {
  if (h == nullptr) return com::COM_S_OK;
  std::lock_guard l(shared_->mutex);
  --shared_->ledger.hstrings;
  com::free_hstring(h);
  return com::COM_S_OK;
}

com::HRESULT SimCoreAudio::RoInitialize(std::int32_t type) {
  std::lock_guard l(shared_->mutex);
  if (const HRESULT refused = shared_->enter("RoInitialize"); refused != com::COM_S_OK) return refused;
  const auto me = std::this_thread::get_id();
  if (me == shared_->interface_thread && type == com::RO_INIT_MULTITHREADED) return com::COM_RPC_E_CHANGED_MODE;
  return shared_->ro_inits[me]++ == 0 ? com::COM_S_OK : com::COM_S_FALSE;
}

void SimCoreAudio::RoUninitialize() {
  std::lock_guard l(shared_->mutex);
  shared_->enter("RoUninitialize");
  int& count = shared_->ro_inits[std::this_thread::get_id()];
  if (count == 0) {
    ++shared_->ledger.unbalanced_uninit;
  } else {
    --count;
  }
}

com::HRESULT SimCoreAudio::RoGetActivationFactory(com::HSTRING class_id, const com::Guid& iid, void** factory) {
  if (factory == nullptr) return com::COM_E_POINTER;
  *factory = nullptr;
  std::lock_guard l(shared_->mutex);
  if (const HRESULT refused = shared_->enter("RoGetActivationFactory"); refused != com::COM_S_OK) return refused;
  if (!shared_->joined(shared_->ro_inits)) return com::COM_CO_E_NOTINITIALIZED;
  if (to_utf8(com::hstring_buffer(class_id, nullptr)) != com::ids::RuntimeClass_MediaSessionManager) {
    return com::COM_REGDB_E_CLASSNOTREG;
  }
  if (iid != ids().media_statics) return com::COM_E_NOINTERFACE;
  *factory = static_cast<com::IGlobalSystemMediaTransportControlsSessionManagerStatics*>(new MediaStatics(shared_));
  return com::COM_S_OK;
}

}  // namespace quorvel::platform::sim


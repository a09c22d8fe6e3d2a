#include "platform/sim/core_audio.h"

#include <algorithm>
#include <mutex>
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
  std::vector<CoreEndpointSpec> endpoints;
  std::map<int, std::string> defaults;
  std::map<std::string, HRESULT> failing;
  std::optional<std::uint32_t> failing_item;
  std::thread::id interface_thread;
  std::map<std::thread::id, int> inits;
  std::set<const char16_t*> blocks;
  std::map<std::string, int> calls;
  CoreAudioLedger ledger;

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
  Object(std::shared_ptr<Shared> shared, const Guid& iid)
      : shared_(std::move(shared)), iid_(iid), owner_(std::this_thread::get_id()) {
    ++shared_->ledger.references;
  }
  virtual ~Object() = default;

  HRESULT QueryInterface(const Guid& iid, void** out) override {
    if (out == nullptr) return com::COM_E_POINTER;
    *out = nullptr;
    std::lock_guard l(shared_->mutex);
    if (const HRESULT refused = check("QueryInterface"); refused != com::COM_S_OK) return refused;
    if (iid != ids().unknown && iid != iid_) return com::COM_E_NOINTERFACE;
    ++refs_;
    ++shared_->ledger.references;
    *out = static_cast<Iface*>(this);
    return com::COM_S_OK;
  }

  std::uint32_t AddRef() override {
    std::lock_guard l(shared_->mutex);
    if (!own_thread()) return refs_;
    ++shared_->ledger.references;
    return ++refs_;
  }

  std::uint32_t Release() override {
    const std::shared_ptr<Shared> shared = shared_;
    std::uint32_t left = 0;
    {
      std::lock_guard l(shared->mutex);
      if (!own_thread()) return refs_;
      --shared->ledger.references;
      left = --refs_;
    }
    if (left == 0) delete this;
    return left;
  }

 protected:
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
  Shared& shared() { return *shared_; }
  const std::shared_ptr<Shared>& shared_ptr() { return shared_; }

 private:
  std::shared_ptr<Shared> shared_;
  Guid iid_;
  std::thread::id owner_;
  std::uint32_t refs_ = 1;
};

class EndpointVolume final : public Object<com::IAudioEndpointVolume> {
 public:
  explicit EndpointVolume(std::shared_ptr<Shared> s) : Object(std::move(s), ids().endpoint_volume) {}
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
    const CoreEndpointSpec& e = shared().endpoints.at(endpoint_);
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

class Device final : public Object<com::IMMDevice> {
 public:
  Device(std::shared_ptr<Shared> s, std::size_t endpoint) : Object(std::move(s), ids().device), endpoint_(endpoint) {}

  HRESULT Activate(const Guid& iid, std::uint32_t, void*, void** out) override {
    if (out == nullptr) return com::COM_E_POINTER;
    *out = nullptr;
    std::lock_guard l(shared().mutex);
    if (const HRESULT refused = check("Activate"); refused != com::COM_S_OK) return refused;
    if (iid != ids().endpoint_volume || !shared().endpoints.at(endpoint_).has_volume) return com::COM_E_NOINTERFACE;
    *out = static_cast<com::IAudioEndpointVolume*>(new EndpointVolume(shared_ptr()));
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
    *out = shared().text_block(shared().endpoints.at(endpoint_).id);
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
    if (shared().failing_item == index) return com::COM_E_FAIL;
    if (index >= members_.size()) return com::COM_E_INVALIDARG;
    *out = new Device(shared_ptr(), members_[index]);
    return com::COM_S_OK;
  }

 private:
  std::vector<std::size_t> members_;
};

class Enumerator final : public Object<com::IMMDeviceEnumerator> {
 public:
  explicit Enumerator(std::shared_ptr<Shared> s) : Object(std::move(s), ids().enumerator) {}

  HRESULT EnumAudioEndpoints(int flow, std::uint32_t mask, com::IMMDeviceCollection** out) override {
    if (out == nullptr) return com::COM_E_POINTER;
    *out = nullptr;
    std::lock_guard l(shared().mutex);
    if (const HRESULT refused = check("EnumAudioEndpoints"); refused != com::COM_S_OK) return refused;
    std::vector<std::size_t> members;
    const auto& all = shared().endpoints;
    for (std::size_t i = 0; i < all.size(); ++i) {
      if (all[i].flow == flow && (all[i].state & mask) != 0) members.push_back(i);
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
    if (!i || shared().endpoints[*i].state != com::DEVICE_STATE_ACTIVE) return com::COM_E_NOTFOUND;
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
      if (all[i].id == id) return i;
    }
    return std::nullopt;
  }
};

}  // namespace

SimCoreAudio::SimCoreAudio() : shared_(std::make_shared<Shared>()) {}
SimCoreAudio::~SimCoreAudio() = default;

void SimCoreAudio::add_endpoint(const CoreEndpointSpec& spec) {
  std::lock_guard l(shared_->mutex);
  shared_->endpoints.push_back(spec);
}

void SimCoreAudio::set_default(int flow, const std::string& id) {
  std::lock_guard l(shared_->mutex);
  if (id.empty()) {
    shared_->defaults.erase(flow);
  } else {
    shared_->defaults[flow] = id;
  }
}

void SimCoreAudio::fail_call(const std::string& method, com::HRESULT code) {
  std::lock_guard l(shared_->mutex);
  shared_->failing[method] = code;
}

void SimCoreAudio::fail_item(std::uint32_t index) {
  std::lock_guard l(shared_->mutex);
  shared_->failing_item = index;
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
  if (shared_->inits[std::this_thread::get_id()] == 0) return com::COM_CO_E_NOTINITIALIZED;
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

}  // namespace quorvel::platform::sim

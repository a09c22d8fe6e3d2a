#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/com_api.h"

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
};

struct CoreAudioLedger {
  int references = 0;        // held on every object still alive
  int blocks = 0;            // strings handed out and not freed
  int wrong_thread = 0;      // calls and releases refused on a foreign thread
  int unbalanced_uninit = 0; // CoUninitialize without a matching init
};

class SimCoreAudio final : public com::ComApi {
 public:
  SimCoreAudio();
  ~SimCoreAudio() override;

  // -- the driver
  void add_endpoint(const CoreEndpointSpec& spec);
  // The default endpoint of a flow for every role; empty id: none.
  void set_default(int flow, const std::string& id);
  // The named method (or flat function) answers `code` from now on.
  void fail_call(const std::string& method, com::HRESULT code);
  // Item fails for this index of every collection.
  void fail_item(std::uint32_t index);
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

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace quorvel::platform::sim

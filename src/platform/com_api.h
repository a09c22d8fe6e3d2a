#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

// The Windows component object model as far as Core Audio needs it:
// interfaces whose methods come in the Windows SDK's order (only the ones the
// program calls are declared), reference counts kept by the caller, results
// as HRESULTs, and the flat ole32 functions. On Windows these are the real
// interfaces; here the simulated audio system answers them. Each method is
// reached by name where Windows code would index the method table.
namespace quorvel::platform::com {

using HRESULT = std::int32_t;

constexpr HRESULT hr(std::uint32_t code) { return static_cast<HRESULT>(code); }

inline constexpr HRESULT COM_S_OK = 0;
inline constexpr HRESULT COM_S_FALSE = 1;
inline constexpr HRESULT COM_E_NOINTERFACE = hr(0x80004002u);
inline constexpr HRESULT COM_E_POINTER = hr(0x80004003u);
inline constexpr HRESULT COM_E_FAIL = hr(0x80004005u);
inline constexpr HRESULT COM_E_INVALIDARG = hr(0x80070057u);
inline constexpr HRESULT COM_E_NOTFOUND = hr(0x80070490u);
inline constexpr HRESULT COM_RPC_E_CHANGED_MODE = hr(0x80010106u);
inline constexpr HRESULT COM_RPC_E_WRONG_THREAD = hr(0x8001010Eu);
inline constexpr HRESULT COM_CO_E_NOTINITIALIZED = hr(0x800401F0u);
inline constexpr HRESULT COM_CO_E_CLASSSTRING = hr(0x800401F3u);
inline constexpr HRESULT COM_REGDB_E_CLASSNOTREG = hr(0x80040154u);

inline constexpr std::uint32_t COINIT_MULTITHREADED = 0;
inline constexpr std::uint32_t CLSCTX_ALL = 23;

struct Guid {
  std::uint32_t Data1 = 0;
  std::uint16_t Data2 = 0;
  std::uint16_t Data3 = 0;
  std::array<std::uint8_t, 8> Data4{};
  friend bool operator==(const Guid&, const Guid&) = default;
};

// The braced text forms of the identifiers both sides of the interface know.
namespace ids {
inline constexpr std::string_view IUnknown = "{00000000-0000-0000-C000-000000000046}";
inline constexpr std::string_view CLSID_MMDeviceEnumerator = "{BCDE0395-E52F-467C-8E3D-C4579291692E}";
inline constexpr std::string_view IMMDeviceEnumerator = "{A95664D2-9614-4F35-A746-DE8DB63617E6}";
inline constexpr std::string_view IMMDeviceCollection = "{0BD7A1BE-7A1A-44DB-8397-CC5392387B5E}";
inline constexpr std::string_view IMMDevice = "{D666063F-1587-4E43-81F1-B948E807363F}";
inline constexpr std::string_view IPropertyStore = "{886D8EEB-8CF2-4446-8D02-CDBA1DBDCF99}";
inline constexpr std::string_view IAudioEndpointVolume = "{5CDF2C82-841E-4546-9722-0CF74078229A}";
inline constexpr std::string_view IAudioSessionControl = "{F4B1A599-7266-4319-A8CA-E70ACB11E8CD}";
inline constexpr std::string_view IAudioSessionEnumerator = "{E2F5BB11-0570-40CA-ACDD-3AA01277DEE8}";
inline constexpr std::string_view IAsyncInfo = "{00000036-0000-0000-C000-000000000046}";
inline constexpr std::string_view IAgileObject = "{94EA2B94-E9CC-49E0-C0FF-EE64CA8F5B90}";
inline constexpr std::string_view IActivateAudioInterfaceCompletionHandler = "{41D949AB-9862-444A-80F6-C261334DA5EB}";
inline constexpr std::string_view IAudioClient = "{1CB9AD4C-DBFA-4C32-B178-C2F568A703B2}";
inline constexpr std::string_view IAudioCaptureClient = "{C8ADBD64-E71E-48A0-A4DE-185C395CD317}";
inline constexpr std::string_view RuntimeClass_MediaSessionManager =
    "Windows.Media.Control.GlobalSystemMediaTransportControlsSessionManager";
inline constexpr std::string_view IMediaSessionManagerStatics = "{2050C4EE-11A0-57DE-AED7-C97C70338245}";
inline constexpr std::string_view IAudioSessionManager2 = "{77AA99A0-1BD6-484F-8BC7-2C654C9A9B6F}";
inline constexpr std::string_view IAudioSessionControl2 = "{BFB7FF88-7239-4FC9-8FA2-07C950BE9C6D}";
inline constexpr std::string_view ISimpleAudioVolume = "{87CE5498-68D6-44E5-9215-6DA47EF883D8}";
// The property set of a device's names.
inline constexpr std::string_view FMTID_Device = "{A45C254E-DF1C-4EFD-8020-67D146A850E0}";
inline constexpr std::string_view FMTID_AudioEndpoint = "{1DA5D803-D492-4EDD-8C23-E0C0FFEE7F0E}";
}  // namespace ids

// CLSIDFromString for the braced form; CO_E_CLASSSTRING for anything else.
HRESULT CLSIDFromString(std::u16string_view text, Guid* out);

class IUnknown {
 public:
  virtual HRESULT QueryInterface(const Guid& iid, void** out) = 0;
  virtual std::uint32_t AddRef() = 0;
  virtual std::uint32_t Release() = 0;

 protected:
  ~IUnknown() = default;
};

inline constexpr int eRender = 0;
inline constexpr int eCapture = 1;
inline constexpr int eConsole = 0;
inline constexpr int eMultimedia = 1;
inline constexpr int eCommunications = 2;
inline constexpr std::uint32_t DEVICE_STATE_ACTIVE = 1;
inline constexpr std::uint32_t DEVICE_STATE_DISABLED = 2;
inline constexpr std::uint32_t DEVICE_STATE_NOTPRESENT = 4;
inline constexpr std::uint32_t DEVICE_STATE_UNPLUGGED = 8;
inline constexpr std::uint32_t STGM_READ = 0;

// Endpoint form factors the program tells apart; any other is passed on as
// Windows gives it.
inline constexpr int BAUFORM_MIKROFON = 4;
inline constexpr int BAUFORM_HEADSET = 5;
inline constexpr int BAUFORM_HOERER = 6;
inline constexpr int BAUFORM_UNBEKANNT = 10;

struct PropertyKey {
  Guid fmtid;
  std::uint32_t pid = 0;
  friend bool operator==(const PropertyKey&, const PropertyKey&) = default;
};

inline constexpr std::uint16_t VT_EMPTY = 0;
inline constexpr std::uint16_t VT_UI4 = 19;
inline constexpr std::uint16_t VT_LPWSTR = 31;

// PROPVARIANT as far as the two tags read here go: the value begins at byte
// 8; a VT_LPWSTR string is allocated by the store and freed by
// PropVariantClear.
struct PropVariant {
  std::uint16_t vt = VT_EMPTY;
  std::uint16_t r1 = 0;
  std::uint16_t r2 = 0;
  std::uint16_t r3 = 0;
  union {
    char16_t* pwszVal;
    std::uint32_t ulVal;
    std::uint8_t data[16];
  };
  PropVariant() : data{} {}
};

class IPropertyStore : public IUnknown {
 public:
  virtual HRESULT GetValue(const PropertyKey& key, PropVariant* value) = 0;

 protected:
  ~IPropertyStore() = default;
};

class IMMDevice : public IUnknown {
 public:
  virtual HRESULT Activate(const Guid& iid, std::uint32_t clsctx, void* params, void** out) = 0;
  virtual HRESULT OpenPropertyStore(std::uint32_t access, IPropertyStore** out) = 0;
  // The id string is allocated for the caller, who frees it with CoTaskMemFree.
  virtual HRESULT GetId(char16_t** out) = 0;

 protected:
  ~IMMDevice() = default;
};

class IMMDeviceCollection : public IUnknown {
 public:
  virtual HRESULT GetCount(std::uint32_t* count) = 0;
  virtual HRESULT Item(std::uint32_t index, IMMDevice** out) = 0;

 protected:
  ~IMMDeviceCollection() = default;
};

class IMMDeviceEnumerator : public IUnknown {
 public:
  virtual HRESULT EnumAudioEndpoints(int flow, std::uint32_t state_mask, IMMDeviceCollection** out) = 0;
  virtual HRESULT GetDefaultAudioEndpoint(int flow, int role, IMMDevice** out) = 0;
  virtual HRESULT GetDevice(const char16_t* id, IMMDevice** out) = 0;

 protected:
  ~IMMDeviceEnumerator() = default;
};

// BOOL values travel as 32-bit integers, 0 or 1; every setter takes an
// event-context GUID, null here.
class IAudioEndpointVolume : public IUnknown {
 public:
  virtual HRESULT SetMasterVolumeLevelScalar(float level, const Guid* context) = 0;
  virtual HRESULT GetMasterVolumeLevelScalar(float* level) = 0;
  virtual HRESULT SetMute(std::int32_t mute, const Guid* context) = 0;
  virtual HRESULT GetMute(std::int32_t* mute) = 0;

 protected:
  ~IAudioEndpointVolume() = default;
};

// An endpoint's stream, activated from its IMMDevice: the mixer's format
// (a WAVEFORMATEX or WAVEFORMATEXTENSIBLE block the caller frees with
// CoTaskMemFree), a shared-mode initialisation (AUDCLNT_STREAMFLAGS_LOOPBACK
// on a render endpoint records what it plays), and its capture side through
// GetService.
inline constexpr std::uint32_t AUDCLNT_SHAREMODE_SHARED = 0;
inline constexpr std::uint32_t AUDCLNT_STREAMFLAGS_LOOPBACK = 0x00020000;
inline constexpr HRESULT AUDCLNT_E_NOT_INITIALIZED = hr(0x88890001u);
inline constexpr HRESULT AUDCLNT_E_ALREADY_INITIALIZED = hr(0x88890002u);
inline constexpr HRESULT AUDCLNT_E_WRONG_ENDPOINT_TYPE = hr(0x88890003u);
class IAudioClient : public IUnknown {
 public:
  virtual HRESULT Initialize(std::uint32_t share_mode, std::uint32_t stream_flags, std::int64_t buffer_duration,
                             std::int64_t periodicity, const std::uint8_t* format, const Guid* session) = 0;
  virtual HRESULT GetBufferSize(std::uint32_t* frames) = 0;
  virtual HRESULT GetMixFormat(std::uint8_t** format) = 0;
  virtual HRESULT Start() = 0;
  virtual HRESULT Stop() = 0;
  virtual HRESULT GetService(const Guid& iid, void** out) = 0;

 protected:
  ~IAudioClient() = default;
};

// A loopback stream's packet side: the next packet's frame count, the
// packet itself (data, frames, buffer flags, device and performance-counter
// positions) and its return. AUDCLNT_S_BUFFER_EMPTY says nothing is ready.
inline constexpr HRESULT AUDCLNT_S_BUFFER_EMPTY = hr(0x08890001u);
class IAudioCaptureClient : public IUnknown {
 public:
  virtual HRESULT GetBuffer(const std::uint8_t** data, std::uint32_t* frames, std::uint32_t* flags,
                            std::uint64_t* device_position, std::uint64_t* qpc_position) = 0;
  virtual HRESULT ReleaseBuffer(std::uint32_t frames) = 0;
  virtual HRESULT GetNextPacketSize(std::uint32_t* frames) = 0;

 protected:
  ~IAudioCaptureClient() = default;
};

// The process-loopback activation: Windows reports completion through a
// handler of the caller's, and the caller fetches the result itself.
class IActivateAudioInterfaceAsyncOperation : public IUnknown {
 public:
  virtual HRESULT GetActivateResult(HRESULT* activate_result, IUnknown** activated) = 0;

 protected:
  ~IActivateAudioInterfaceAsyncOperation() = default;
};
class IActivateAudioInterfaceCompletionHandler : public IUnknown {
 public:
  virtual HRESULT ActivateCompleted(IActivateAudioInterfaceAsyncOperation* operation) = 0;

 protected:
  ~IActivateAudioInterfaceCompletionHandler() = default;
};

inline constexpr int AudioSessionStateInactive = 0;
inline constexpr int AudioSessionStateActive = 1;
inline constexpr int AudioSessionStateExpired = 2;

class IAudioSessionControl : public IUnknown {
 public:
  virtual HRESULT GetState(std::int32_t* state) = 0;

 protected:
  ~IAudioSessionControl() = default;
};

class IAudioSessionControl2 : public IAudioSessionControl {
 public:
  // 0 for the system sounds session and for one of several processes.
  virtual HRESULT GetProcessId(std::uint32_t* pid) = 0;

 protected:
  ~IAudioSessionControl2() = default;
};

class IAudioSessionEnumerator : public IUnknown {
 public:
  virtual HRESULT GetCount(std::int32_t* count) = 0;
  virtual HRESULT GetSession(std::int32_t index, IAudioSessionControl** out) = 0;

 protected:
  ~IAudioSessionEnumerator() = default;
};

class IAudioSessionManager2 : public IUnknown {
 public:
  virtual HRESULT GetSessionEnumerator(IAudioSessionEnumerator** out) = 0;

 protected:
  ~IAudioSessionManager2() = default;
};

class ISimpleAudioVolume : public IUnknown {
 public:
  virtual HRESULT SetMasterVolume(float level, const Guid* context) = 0;
  virtual HRESULT GetMasterVolume(float* level) = 0;
  virtual HRESULT SetMute(std::int32_t mute, const Guid* context) = 0;
  virtual HRESULT GetMute(std::int32_t* mute) = 0;

 protected:
  ~ISimpleAudioVolume() = default;
};

// The Windows Runtime's base interface; none of its own methods is called.
class IInspectable : public IUnknown {
 protected:
  ~IInspectable() = default;
};

inline constexpr std::int32_t AsyncStatusStarted = 0;
inline constexpr std::int32_t AsyncStatusCompleted = 1;
inline constexpr std::int32_t AsyncStatusCanceled = 2;
inline constexpr std::int32_t AsyncStatusError = 3;

class IAsyncInfo : public IInspectable {
 public:
  virtual HRESULT get_Status(std::int32_t* status) = 0;

 protected:
  ~IAsyncInfo() = default;
};

// An asynchronous operation with a result of type T (an interface pointer,
// or one byte for a boolean); its status is read through IAsyncInfo.
template <class T>
class IAsyncOperation : public IInspectable {
 public:
  virtual HRESULT GetResults(T* result) = 0;

 protected:
  ~IAsyncOperation() = default;
};

template <class T>
class IVectorView : public IInspectable {
 public:
  virtual HRESULT GetAt(std::uint32_t index, T* item) = 0;
  virtual HRESULT get_Size(std::uint32_t* size) = 0;

 protected:
  ~IVectorView() = default;
};

// A Windows Runtime string; null is the empty string.
struct HStringData;
using HSTRING = HStringData*;

inline constexpr std::int32_t RO_INIT_MULTITHREADED = 1;

// The strings as every implementation keeps them.
HSTRING make_hstring(std::u16string_view text);
const char16_t* hstring_buffer(HSTRING h, std::uint32_t* length);
void free_hstring(HSTRING h);

// The flat functions of ole32 and combase.
class ComApi {
 public:
  virtual ~ComApi() = default;
  virtual HRESULT CoInitializeEx(void* reserved, std::uint32_t coinit) = 0;
  virtual void CoUninitialize() = 0;
  virtual HRESULT CoCreateInstance(const Guid& clsid, IUnknown* outer, std::uint32_t clsctx, const Guid& iid,
                                   void** out) = 0;
  virtual void CoTaskMemFree(void* block) = 0;
  virtual HRESULT PropVariantClear(PropVariant* value) = 0;

  virtual HRESULT WindowsCreateString(const char16_t* text, std::uint32_t length, HSTRING* out) {
    if (out == nullptr) return COM_E_POINTER;
    *out = length == 0 ? nullptr : make_hstring(std::u16string_view(text, length));
    return COM_S_OK;
  }
  virtual const char16_t* WindowsGetStringRawBuffer(HSTRING h, std::uint32_t* length) {
    return hstring_buffer(h, length);
  }
  virtual HRESULT WindowsDeleteString(HSTRING h) {
    free_hstring(h);
    return COM_S_OK;
  }
  virtual HRESULT RoInitialize(std::int32_t type) = 0;
  virtual void RoUninitialize() = 0;
  virtual HRESULT RoGetActivationFactory(HSTRING class_id, const Guid& iid, void** factory) = 0;
};

// A system without Core Audio: every thread initialises, but no class is
// registered.
std::shared_ptr<ComApi> no_core_audio();

// Holds one reference to an interface and gives it back when it goes; moves,
// never copies, so a reference is given back exactly once.
template <class T>
class Ref {
 public:
  Ref() = default;
  explicit Ref(T* p) : p_(p) {}
  Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  Ref& operator=(Ref&& o) noexcept {
    if (this != &o) {
      reset();
      p_ = std::exchange(o.p_, nullptr);
    }
    return *this;
  }
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  ~Ref() { reset(); }

  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // The address for an out-parameter; gives back what was held first.
  T** put() {
    reset();
    return &p_;
  }
  void** put_void() { return reinterpret_cast<void**>(put()); }
  void reset() {
    if (T* p = std::exchange(p_, nullptr)) {
      try {
        p->Release();
      } catch (...) {
      }
    }
  }

 private:
  T* p_ = nullptr;
};

}  // namespace quorvel::platform::com

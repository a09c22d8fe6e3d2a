#pragma once

#include <cstddef>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// The DirectX Graphics Infrastructure (dxgi.dll) and the parts of Direct3D
// 11 the program uses: the factory, the adapters and their outputs, a
// device whose textures are memory buffers, and Desktop Duplication of an
// output. This system has no DXGI: the library is missing unless a test
// installs a simulated one, which follows a script of frames and failures.
namespace quorvel::platform::dxgi {

using HRESULT = std::int32_t;
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
inline constexpr HRESULT DXGI_ERROR_NOT_FOUND = static_cast<HRESULT>(0x887A0002);
inline constexpr HRESULT DXGI_ERROR_INVALID_CALL = static_cast<HRESULT>(0x887A0001);
inline constexpr HRESULT DXGI_ERROR_DEVICE_REMOVED = static_cast<HRESULT>(0x887A0005);
inline constexpr HRESULT DXGI_ERROR_ACCESS_LOST = static_cast<HRESULT>(0x887A0026);
inline constexpr HRESULT DXGI_ERROR_WAIT_TIMEOUT = static_cast<HRESULT>(0x887A0027);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);

struct GUID {
  std::uint32_t Data1 = 0;
  std::uint16_t Data2 = 0;
  std::uint16_t Data3 = 0;
  std::uint8_t Data4[8] = {};
};
struct LUID {
  std::uint32_t LowPart = 0;
  std::int32_t HighPart = 0;
};
struct DXGI_ADAPTER_DESC1 {
  char16_t Description[128] = {};
  std::uint32_t VendorId = 0;
  std::uint32_t DeviceId = 0;
  std::uint32_t SubSysId = 0;
  std::uint32_t Revision = 0;
  std::size_t DedicatedVideoMemory = 0;
  std::size_t DedicatedSystemMemory = 0;
  std::size_t SharedSystemMemory = 0;
  LUID AdapterLuid;
  std::uint32_t Flags = 0;
};
// DXGI_ADAPTER_FLAG_SOFTWARE.
inline constexpr std::uint32_t DXGI_ADAPTER_FLAG_SOFTWARE = 2;

// {770AAE78-F26F-4DBA-A829-253C83D1B387}
inline constexpr GUID IID_IDXGIFactory1{0x770AAE78, 0xF26F, 0x4DBA, {0xA8, 0x29, 0x25, 0x3C, 0x83, 0xD1, 0xB3, 0x87}};
// {645967A4-1392-4310-A798-8053CE3E93FD}
inline constexpr GUID IID_IDXGIAdapter3{0x645967A4, 0x1392, 0x4310, {0xA7, 0x98, 0x80, 0x53, 0xCE, 0x3E, 0x93, 0xFD}};
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002);

struct DXGI_QUERY_VIDEO_MEMORY_INFO {
  std::uint64_t Budget = 0;
  std::uint64_t CurrentUsage = 0;
  std::uint64_t AvailableForReservation = 0;
  std::uint64_t CurrentReservation = 0;
};
inline constexpr std::uint32_t DXGI_MEMORY_SEGMENT_GROUP_LOCAL = 0;

// IUnknown's Release, then each interface's methods the program calls.
class IUnknown {
 public:
  virtual HRESULT QueryInterface(const GUID& riid, void** object) = 0;
  virtual std::uint32_t Release() = 0;

 protected:
  ~IUnknown() = default;
};
class IDXGIOutput;
class IDXGIAdapter1 : public IUnknown {
 public:
  virtual HRESULT GetDesc1(DXGI_ADAPTER_DESC1* desc) = 0;
  virtual HRESULT EnumOutputs(std::uint32_t index, IDXGIOutput** output) = 0;

 protected:
  ~IDXGIAdapter1() = default;
};
class IDXGIAdapter3 : public IUnknown {
 public:
  virtual HRESULT QueryVideoMemoryInfo(std::uint32_t node, std::uint32_t segment_group,
                                       DXGI_QUERY_VIDEO_MEMORY_INFO* info) = 0;

 protected:
  ~IDXGIAdapter3() = default;
};
class IDXGIFactory1 : public IUnknown {
 public:
  virtual HRESULT EnumAdapters1(std::uint32_t index, IDXGIAdapter1** adapter) = 0;

 protected:
  ~IDXGIFactory1() = default;
};

// ---- Direct3D 11 -------------------------------------------------------

inline constexpr std::uint32_t DXGI_FORMAT_B8G8R8A8_UNORM = 87;
inline constexpr std::uint32_t D3D11_USAGE_DEFAULT = 0;
inline constexpr std::uint32_t D3D11_USAGE_STAGING = 3;
inline constexpr std::uint32_t D3D11_BIND_SHADER_RESOURCE = 0x8;
inline constexpr std::uint32_t D3D11_BIND_RENDER_TARGET = 0x20;
inline constexpr std::uint32_t D3D11_CPU_ACCESS_READ = 0x20000;
inline constexpr std::uint32_t D3D11_RESOURCE_MISC_GENERATE_MIPS = 0x1;
inline constexpr std::uint32_t D3D11_MAP_READ = 1;
inline constexpr std::uint32_t D3D11_CREATE_DEVICE_BGRA_SUPPORT = 0x20;
inline constexpr std::uint32_t D3D11_CREATE_DEVICE_VIDEO_SUPPORT = 0x800;
inline constexpr std::uint32_t D3D11_SDK_VERSION = 7;

// {6f15aaf2-d208-4e89-9ab4-489535d34f9c}
inline constexpr GUID IID_ID3D11Texture2D{0x6F15AAF2, 0xD208, 0x4E89, {0x9A, 0xB4, 0x48, 0x95, 0x35, 0xD3, 0x4F, 0x9C}};
// {00cddea8-939b-4b83-a340-a685226666cc}
inline constexpr GUID IID_IDXGIOutput1{0x00CDDEA8, 0x939B, 0x4B83, {0xA3, 0x40, 0xA6, 0x85, 0x22, 0x66, 0x66, 0xCC}};

// D3D11_TEXTURE2D_DESC with the sample description written out.
struct D3D11_TEXTURE2D_DESC {
  std::uint32_t Width = 0;
  std::uint32_t Height = 0;
  std::uint32_t MipLevels = 0;
  std::uint32_t ArraySize = 0;
  std::uint32_t Format = 0;
  std::uint32_t SampleCount = 0;
  std::uint32_t SampleQuality = 0;
  std::uint32_t Usage = 0;
  std::uint32_t BindFlags = 0;
  std::uint32_t CPUAccessFlags = 0;
  std::uint32_t MiscFlags = 0;
};
struct D3D11_BOX {
  std::uint32_t left = 0;
  std::uint32_t top = 0;
  std::uint32_t front = 0;
  std::uint32_t right = 0;
  std::uint32_t bottom = 0;
  std::uint32_t back = 0;
};
struct D3D11_MAPPED_SUBRESOURCE {
  void* pData = nullptr;
  std::uint32_t RowPitch = 0;
  std::uint32_t DepthPitch = 0;
};

class ID3D11Texture2D : public IUnknown {
 public:
  virtual void GetDesc(D3D11_TEXTURE2D_DESC* desc) = 0;

 protected:
  ~ID3D11Texture2D() = default;
};
// The immediate context: copies between textures and the read-back. Each
// subresource is one mip level of a single-array texture.
class ID3D11DeviceContext : public IUnknown {
 public:
  virtual void CopyResource(ID3D11Texture2D* ziel, ID3D11Texture2D* quelle) = 0;
  virtual void CopySubresourceRegion(ID3D11Texture2D* ziel, std::uint32_t ziel_sub, std::uint32_t x, std::uint32_t y,
                                     std::uint32_t z, ID3D11Texture2D* quelle, std::uint32_t quelle_sub,
                                     const D3D11_BOX* box) = 0;
  virtual void UpdateSubresource(ID3D11Texture2D* ziel, std::uint32_t sub, const D3D11_BOX* box, const void* daten,
                                 std::uint32_t row_pitch, std::uint32_t depth_pitch) = 0;
  virtual HRESULT Map(ID3D11Texture2D* textur, std::uint32_t sub, std::uint32_t art, std::uint32_t flags,
                      D3D11_MAPPED_SUBRESOURCE* mapped) = 0;
  virtual void Unmap(ID3D11Texture2D* textur, std::uint32_t sub) = 0;
  // Fills the smaller levels from level 0, each pixel the mean of the
  // 2 × 2 block above it (a box filter).
  virtual void GenerateMips(ID3D11Texture2D* textur) = 0;

 protected:
  ~ID3D11DeviceContext() = default;
};
// {9b7e4e00-342c-4106-a19f-4f2704f689f0}
inline constexpr GUID IID_ID3D10Multithread{0x9B7E4E00, 0x342C, 0x4106, {0xA1, 0x9F, 0x4F, 0x27, 0x04, 0xF6, 0x89, 0xF0}};
// A device's lock for use from several threads (the encoder's and ours).
class ID3D10Multithread : public IUnknown {
 public:
  // Both answer the state before the call, non-zero for protected.
  virtual std::int32_t SetMultithreadProtected(std::int32_t an) = 0;
  virtual std::int32_t GetMultithreadProtected() = 0;

 protected:
  ~ID3D10Multithread() = default;
};

class ID3D11Device : public IUnknown {
 public:
  virtual HRESULT CreateTexture2D(const D3D11_TEXTURE2D_DESC* desc, const void* init, ID3D11Texture2D** textur) = 0;
  virtual HRESULT GetDeviceRemovedReason() = 0;

 protected:
  ~ID3D11Device() = default;
};

// ---- outputs and Desktop Duplication --------------------------------------

struct DXGI_OUTPUT_DESC {
  char16_t DeviceName[32] = {};
  std::int32_t DesktopCoordinates[4] = {};  // left, top, right, bottom
  std::int32_t AttachedToDesktop = 0;
  std::uint32_t Rotation = 0;  // DXGI_MODE_ROTATION: 1 identity, 2..4 turned by 90, 180, 270
  std::uintptr_t Monitor = 0;
};
struct DXGI_OUTDUPL_FRAME_INFO {
  std::int64_t LastPresentTime = 0;
  std::int64_t LastMouseUpdateTime = 0;
  std::uint32_t AccumulatedFrames = 0;
  std::int32_t RectsCoalesced = 0;
  std::int32_t ProtectedContentMaskedOut = 0;
  std::int32_t PointerPositionX = 0;
  std::int32_t PointerPositionY = 0;
  std::int32_t PointerVisible = 0;
  std::uint32_t TotalMetadataBufferSize = 0;
  std::uint32_t PointerShapeBufferSize = 0;
};
struct DXGI_OUTDUPL_POINTER_SHAPE_INFO {
  std::uint32_t Type = 0;
  std::uint32_t Width = 0;
  std::uint32_t Height = 0;
  std::uint32_t Pitch = 0;
  std::int32_t HotSpotX = 0;
  std::int32_t HotSpotY = 0;
};

// The desktop image of a frame; QueryInterface gives its ID3D11Texture2D.
class IDXGIResource : public IUnknown {
 protected:
  ~IDXGIResource() = default;
};
class IDXGIOutputDuplication : public IUnknown {
 public:
  virtual HRESULT AcquireNextFrame(std::uint32_t timeout_ms, DXGI_OUTDUPL_FRAME_INFO* info,
                                   IDXGIResource** resource) = 0;
  virtual HRESULT ReleaseFrame() = 0;
  virtual HRESULT GetFramePointerShape(std::uint32_t size, void* buffer, std::uint32_t* required,
                                       DXGI_OUTDUPL_POINTER_SHAPE_INFO* info) = 0;

 protected:
  ~IDXGIOutputDuplication() = default;
};
class IDXGIOutput : public IUnknown {
 public:
  virtual HRESULT GetDesc(DXGI_OUTPUT_DESC* desc) = 0;

 protected:
  ~IDXGIOutput() = default;
};
class IDXGIOutput1 : public IUnknown {
 public:
  virtual HRESULT DuplicateOutput(ID3D11Device* device, IDXGIOutputDuplication** duplication) = 0;

 protected:
  ~IDXGIOutput1() = default;
};

// The loaded libraries; an entry null when the library does not export it.
// D3D11CreateDevice takes the adapter, the driver type, flags and the SDK
// version, and answers the device and its immediate context.
struct Bibliothek {
  HRESULT (*CreateDXGIFactory1)(const GUID* riid, void** factory) = nullptr;
  HRESULT (*D3D11CreateDevice)(IDXGIAdapter1* adapter, std::uint32_t driver_type, std::uint32_t flags,
                               std::uint32_t sdk_version, ID3D11Device** device,
                               ID3D11DeviceContext** context) = nullptr;
};
// Like LoadLibraryW("dxgi.dll"): none when the library cannot be loaded.
std::optional<Bibliothek> laden();

// Test seam: a simulated DXGI. Without one (none) the library is missing.
// One step of an output's duplication: a desktop frame, a pointer-only
// update, nothing new (the wait runs out) or a failure of AcquireNextFrame.
struct SimBild {
  std::uint32_t breite = 0;
  std::uint32_t hoehe = 0;
  std::uint32_t format = DXGI_FORMAT_B8G8R8A8_UNORM;
  std::uint32_t wert = 0;  // every pixel, BGRA in memory order
  std::int64_t present_time = 1;
  std::uint32_t angesammelt = 1;
};
struct SimZeiger {
  std::int64_t zeit = 1;
  bool sichtbar = true;
  std::int32_t x = 0;
  std::int32_t y = 0;
  // A new shape (GetFramePointerShape hands these bytes out); empty: the
  // shape stays.
  std::vector<std::uint8_t> form = {};
  std::uint32_t form_typ = 2;  // DXGI_OUTDUPL_POINTER_SHAPE_TYPE_COLOR
  std::uint32_t form_breite = 0;
  std::uint32_t form_hoehe = 0;
};
using SimSchritt = std::variant<SimBild, SimZeiger, HRESULT>;

struct SimAusgang {
  std::u16string name;  // DeviceName, e.g. u"\\\\.\\DISPLAY1"
  // DesktopCoordinates: left, top, right, bottom.
  std::array<std::int32_t, 4> desktop = {0, 0, 1920, 1080};
  bool angeschlossen = true;
  std::uint32_t drehung = 1;
  HRESULT desc_status = S_OK;
  bool output1 = true;
  HRESULT duplicate_status = S_OK;
  // Taken from the front by AcquireNextFrame; an empty script waits out.
  std::vector<SimSchritt> skript = {};
};

struct SimAdapter {
  DXGI_ADAPTER_DESC1 desc;
  std::vector<SimAusgang> ausgaenge;
  HRESULT desc_status = S_OK;  // what GetDesc1 answers
  bool adapter3 = true;        // offers IDXGIAdapter3
  // What QueryVideoMemoryInfo answers, read from the simulation in force at
  // the call.
  HRESULT query_status = S_OK;
  std::uint64_t current_usage = 0;
};
struct Simulation {
  bool exportiert = true;           // CreateDXGIFactory1 is there
  HRESULT create_status = S_OK;     // what CreateDXGIFactory1 answers
  bool factory_null = false;        // it answers without a factory
  std::vector<SimAdapter> adapter;  // EnumAdapters1 answers these in order
  bool endlos = false;              // past the list every index answers the last adapter
  bool d3d11 = true;                // D3D11CreateDevice is there
  HRESULT geraet_video = S_OK;      // its answer with video support asked for
  HRESULT geraet_schlicht = S_OK;   // its answer with BGRA support alone
  HRESULT entfernt = S_OK;          // GetDeviceRemovedReason
  HRESULT map_status = S_OK;        // Map of a staging texture
  std::uint32_t zeilen_zugabe = 0;  // bytes a mapped row has beyond its pixels
  // The nth CreateTexture2D of a device fails (1: its first); 0: none.
  int textur_fehler_bei = 0;
  bool multithread = true;  // a device offers ID3D10Multithread
};
void set_simulation(std::optional<Simulation> simulation);
// Changes the simulation in force, for scripts that go on while objects live.
void aendere_simulation(const std::function<void(Simulation&)>& aenderung);
// Objects handed out and not released yet, for tests that check the calls
// release all they got.
int offene_objekte();
// Factories CreateDXGIFactory1 handed out so far.
int erzeugte_fabriken();
// Frames acquired and not yet released, and textures alive.
int gehaltene_bilder();
int lebende_texturen();
// What a surface buffer of the media framework over a texture of this
// simulation needs: another reference on it (AddRef), and its subresource
// as packed BGRA rows, top row first. E_INVALIDARG for no texture or a
// subresource it does not have.
HRESULT textur_halten(ID3D11Texture2D* textur);
HRESULT textur_lesen(ID3D11Texture2D* textur, std::uint32_t sub, std::vector<std::uint8_t>& bytes);

}  // namespace quorvel::platform::dxgi

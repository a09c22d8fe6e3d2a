#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// The DirectX Graphics Infrastructure (dxgi.dll) as far as the program asks
// it which graphics adapters exist: the factory, the adapters it enumerates
// and their descriptions. This system has no DXGI: the library is missing
// unless a test installs a simulated one.
namespace quorvel::platform::dxgi {

using HRESULT = std::int32_t;
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
inline constexpr HRESULT DXGI_ERROR_NOT_FOUND = static_cast<HRESULT>(0x887A0002);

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
class IDXGIAdapter1 : public IUnknown {
 public:
  virtual HRESULT GetDesc1(DXGI_ADAPTER_DESC1* desc) = 0;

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

// The loaded library; CreateDXGIFactory1 null when it does not export it.
struct Bibliothek {
  HRESULT (*CreateDXGIFactory1)(const GUID* riid, void** factory) = nullptr;
};
// Like LoadLibraryW("dxgi.dll"): none when the library cannot be loaded.
std::optional<Bibliothek> laden();

// Test seam: a simulated DXGI. Without one (none) the library is missing.
struct SimAdapter {
  DXGI_ADAPTER_DESC1 desc;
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
};
void set_simulation(std::optional<Simulation> simulation);
// Objects handed out and not released yet, for tests that check the calls
// release all they got.
int offene_objekte();
// Factories CreateDXGIFactory1 handed out so far.
int erzeugte_fabriken();

}  // namespace quorvel::platform::dxgi

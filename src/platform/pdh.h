#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The performance data library (pdh.dll) as far as the usage meter reads
// it: a query, the per-process graphics counters "\GPU Engine(*)\Utilization
// Percentage" and "\GPU Process Memory(*)\Dedicated Usage", collections and
// formatted counter arrays. On Linux the counters come from the DRM clients
// the kernel lists in /proc/<pid>/fdinfo for this program's own processes
// (engine busy time and VRAM per client); without a DRM device the counter
// sets do not exist.
namespace quorvel::platform::pdh {

using PDH_STATUS = std::int32_t;
using PDH_HQUERY = void*;
using PDH_HCOUNTER = void*;
using DWORD = std::uint32_t;

inline constexpr PDH_STATUS ERROR_SUCCESS = 0;
inline constexpr PDH_STATUS PDH_MORE_DATA = static_cast<PDH_STATUS>(0x800007D2);
inline constexpr PDH_STATUS PDH_NO_DATA = static_cast<PDH_STATUS>(0x800007D5);
inline constexpr PDH_STATUS PDH_CSTATUS_NO_OBJECT = static_cast<PDH_STATUS>(0xC0000BB8);
inline constexpr PDH_STATUS PDH_INVALID_HANDLE = static_cast<PDH_STATUS>(0xC0000BBC);
inline constexpr PDH_STATUS PDH_INVALID_ARGUMENT = static_cast<PDH_STATUS>(0xC0000BBD);
inline constexpr DWORD PDH_CSTATUS_VALID_DATA = 0;
inline constexpr DWORD PDH_CSTATUS_INVALID_DATA = 0xC0000BBA;
inline constexpr DWORD PDH_FMT_DOUBLE = 0x200;

struct PDH_FMT_COUNTERVALUE {
  DWORD CStatus;
  double doubleValue;
};
// One item of a formatted counter array; the name lies in the same buffer.
struct PDH_FMT_COUNTERVALUE_ITEM_W {
  const char16_t* szName;
  PDH_FMT_COUNTERVALUE FmtValue;
};

// The library with its functions bound by name; a function the library
// does not export is empty.
struct Bibliothek {
  std::function<PDH_STATUS(const char16_t* quelle, std::uintptr_t nutzer, PDH_HQUERY* query)> PdhOpenQueryW;
  std::function<PDH_STATUS(PDH_HQUERY, const char16_t* pfad, std::uintptr_t nutzer, PDH_HCOUNTER* zaehler)>
      PdhAddEnglishCounterW;
  std::function<PDH_STATUS(PDH_HQUERY, const char16_t* pfad, std::uintptr_t nutzer, PDH_HCOUNTER* zaehler)>
      PdhAddCounterW;
  std::function<PDH_STATUS(PDH_HQUERY)> PdhCollectQueryData;
  std::function<PDH_STATUS(PDH_HCOUNTER, DWORD format, DWORD* groesse, DWORD* anzahl,
                           PDH_FMT_COUNTERVALUE_ITEM_W* puffer)>
      PdhGetFormattedCounterArrayW;
  std::function<PDH_STATUS(PDH_HQUERY)> PdhCloseQuery;
  std::function<PDH_STATUS(PDH_HCOUNTER)> PdhRemoveCounter;
};

// Loads the library by name ("pdh.dll"); raises std::runtime_error when it
// cannot be loaded.
std::shared_ptr<Bibliothek> laden(const char* name = "pdh.dll");

// Test seam: laden() hands out `bibliothek` instead (none: raises as a
// missing library does); an empty function restores the system's.
void set_laden(std::function<std::shared_ptr<Bibliothek>()> laden);

// Test seam for the Linux counters: whether a DRM device exists, and the
// fdinfo texts of a process's open files; empty functions restore the
// system's.
void set_drm_quellen(std::function<bool()> geraet_da, std::function<std::vector<std::string>(int pid)> fdinfo);

}  // namespace quorvel::platform::pdh

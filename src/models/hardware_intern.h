#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/hardware.h"
#include "platform/registry.h"

// The inventory's ways, the process runner and the probes of the engine
// choice, for the module's own files and their tests.
namespace quorvel::hardware {

inline constexpr double SMI_ZEITLIMIT = 2.5;
inline constexpr double KETTE_WARTE = 8.0;
inline constexpr double CIM_ZEITLIMIT = 6.0;
inline constexpr double ABFRAGE_ZEITLIMIT = 15.0;
inline constexpr const char* KLASSE_ANZEIGE =
    "SYSTEM\\CurrentControlSet\\Control\\Class\\{4d36e968-e325-11ce-bfc1-08002be10318}";

// The vendor word of a PCI vendor id; "unbekannt" outside the table.
std::string _hersteller_id(std::uint32_t vendor_id);
bool _ist_spiegeladapter(std::string_view name);
std::string _vendor_aus_kennung(std::string_view kennung, std::optional<std::string_view> name);
std::string _vendor_aus_name(std::optional<std::string_view> name);

// A registry value read as a 64-bit count: a number as it stands, raw
// bytes from their first 8 little-endian; 0 for anything else.
std::uint64_t _reg_qword(const platform::Result<platform::RegistryData>& wert);

std::vector<Adapter> _bestand_dxgi();
std::vector<Adapter> _bestand_registry();
std::vector<Adapter> _bestand_cim();
std::vector<Adapter> _treiber_aus_registry_mischen(const std::vector<Adapter>& adapter);

// A number as Python's float() reads a text: blanks around allowed, the
// words inf, infinity and nan in any case; none for anything else.
std::optional<double> _als_zahl(std::string_view text);

// Runs args[0] with the rest as arguments, without a shell; its standard
// output decoded as UTF-8 (bad bytes replaced) and trimmed, whatever its
// exit code; empty on any failure, the time-out included. Never raises.
std::string _run(const std::vector<std::string>& args, double timeout = ABFRAGE_ZEITLIMIT);

std::string _nvidia_smi_pfad();
std::optional<GpuInfo> _nvidia();
std::vector<std::string> _wmic_gpus();
double _vram_gb();
bool _vulkan_available();

// The name tests of the engine choice over the names of the real adapters.
struct NamenTest {
  bool has_amd = false;
  bool has_intel = false;
  bool has_nvidia = false;
  std::optional<std::string> nv_name;  // with has_nvidia: the first NVIDIA name, if one
};
NamenTest _namen_testen(const std::vector<std::string>& namen);

}  // namespace quorvel::hardware

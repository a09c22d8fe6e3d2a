#include <array>
#include <cctype>
#include <charconv>
#include <cstring>
#include <algorithm>
#include <cstdio>

#include "core/gerundet.h"
#include "core/text/utf8_text.h"
#include "models/hardware_intern.h"
#include "platform/dxgi.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/utf16.h"

namespace quorvel::hardware {
namespace {

constexpr double BYTES_PRO_GB = 1073741824.0;
constexpr std::uint32_t DXGI_HOECHSTENS = 32;
constexpr std::uint32_t UNTERSCHLUESSEL_HOECHSTENS = 64;

constexpr std::array<std::pair<std::uint32_t, std::string_view>, 21> HERSTELLER_ID{{
    {0x10DE, "nvidia"}, {0x12D2, "nvidia"}, {0x1002, "amd"},      {0x1022, "amd"},      {0x8086, "intel"},
    {0x8087, "intel"},  {0x5143, "qualcomm"}, {0x17CB, "qualcomm"}, {0x13B5, "arm"},    {0x14C3, "mediatek"},
    {0x1414, "microsoft"}, {0x15AD, "vmware"}, {0x1AB8, "parallels"}, {0x1AF4, "virtio"}, {0x1234, "qemu"},
    {0x1B36, "qemu"},   {0x1013, "cirrus"}, {0x102B, "matrox"},   {0x1039, "sis"},      {0x1106, "via"},
    {0x5333, "s3"},
}};

constexpr std::array<std::string_view, 20> KEIN_RECHENWERK{
    "microsoft basic render", "microsoft basic display", "basic render driver", "microsoft remote display",
    "remote display adapter", "rdpidd", "rdpudd", "remotefx", "hyper-v video", "citrix indirect",
    "citrix display", "vmware svga", "virtualbox graphics", "parallels display", "displaylink", "spacedesk",
    "usb display", "idd device", "meta virtual monitor", "virtual display"};

struct NamensGruppe {
  std::vector<std::string_view> woerter;
  std::string_view vendor;
};
// "navi" stands for AMD's graphics product families.
const std::array<NamensGruppe, 6> NAMENS_GRUPPEN{{
    {{"nvidia", "geforce", "quadro", "rtx", "gtx", "tesla"}, "nvidia"},
    {{"radeon", "amd ", "firepro", "navi", "rdna"}, "amd"},
    {{"intel", "iris", "uhd graphics", "hd graphics", "arc "}, "intel"},
    {{"adreno", "snapdragon", "qualcomm"}, "qualcomm"},
    {{"mali"}, "arm"},
    {{"microsoft", "hyper-v", "remote", "vmware", "virtualbox", "parallels", "qemu"}, "microsoft"},
}};

bool enthaelt(std::string_view text, std::string_view teil) { return text.find(teil) != std::string_view::npos; }

double gb(std::uint64_t bytes) { return bytes == 0 ? 0.0 : zahl::gerundet(static_cast<double>(bytes) / BYTES_PRO_GB, 2); }

std::string getrimmt(std::string_view text) { return std::string(text::strip_utf8(text)); }

// DESC1's description up to its first NUL.
std::string beschreibung(const platform::dxgi::DXGI_ADAPTER_DESC1& desc) {
  std::size_t n = 0;
  while (n < std::size(desc.Description) && desc.Description[n] != u'\0') ++n;
  return platform::to_utf8(std::u16string_view(desc.Description, n));
}

std::string luid_text(const platform::dxgi::LUID& luid) {
  char puffer[19];
  std::snprintf(puffer, sizeof puffer, "0x%08X%08X", static_cast<std::uint32_t>(luid.HighPart) & 0xFFFFFFFFu,
                luid.LowPart);
  return puffer;
}

std::string als_text(const platform::Result<platform::RegistryData>& wert) {
  if (!wert.ok()) return {};
  if (const auto* s = std::get_if<std::string>(&wert.value)) return *s;
  return {};
}

}  // namespace

std::string _hersteller_id(std::uint32_t vendor_id) {
  for (const auto& [id, wort] : HERSTELLER_ID) {
    if (id == vendor_id) return std::string(wort);
  }
  return "unbekannt";
}

bool _ist_spiegeladapter(std::string_view name) {
  const std::string klein = text::lower_utf8(name);
  if (klein.empty()) return false;
  for (std::string_view teil : KEIN_RECHENWERK) {
    if (enthaelt(klein, teil)) return true;
  }
  return false;
}

std::string _vendor_aus_name(std::optional<std::string_view> name) {
  const std::string klein = text::lower_utf8(name.value_or(""));
  for (const NamensGruppe& gruppe : NAMENS_GRUPPEN) {
    for (std::string_view wort : gruppe.woerter) {
      if (enthaelt(klein, wort)) return std::string(gruppe.vendor);
    }
  }
  return "unbekannt";
}

std::string _vendor_aus_kennung(std::string_view kennung, std::optional<std::string_view> name) {
  const std::string klein = text::lower_ascii(kennung);
  for (std::size_t pos = klein.find("ven_"); pos != std::string::npos; pos = klein.find("ven_", pos + 1)) {
    // The first "ven_" followed by four hex digits, whatever follows them.
    if (pos + 8 > klein.size()) break;
    const std::string_view ziffern(klein.data() + pos + 4, 4);
    if (!std::all_of(ziffern.begin(), ziffern.end(), [](unsigned char c) { return std::isxdigit(c) != 0; })) continue;
    std::uint32_t id = 0;
    std::from_chars(ziffern.data(), ziffern.data() + 4, id, 16);
    return _hersteller_id(id);
  }
  return _vendor_aus_name(name);
}

std::vector<Adapter> _bestand_dxgi() {
  namespace dx = platform::dxgi;
  const auto bibliothek = dx::laden();
  if (!bibliothek || !bibliothek->CreateDXGIFactory1) return {};
  void* roh = nullptr;
  if (bibliothek->CreateDXGIFactory1(&dx::IID_IDXGIFactory1, &roh) != dx::S_OK || !roh) {
    if (roh) static_cast<dx::IDXGIFactory1*>(roh)->Release();
    return {};
  }
  auto* factory = static_cast<dx::IDXGIFactory1*>(roh);
  std::vector<Adapter> out;
  try {
    for (std::uint32_t i = 0; i < DXGI_HOECHSTENS; ++i) {
      dx::IDXGIAdapter1* karte = nullptr;
      if (factory->EnumAdapters1(i, &karte) != dx::S_OK || !karte) break;
      try {
        dx::DXGI_ADAPTER_DESC1 desc{};
        if (karte->GetDesc1(&desc) == dx::S_OK) {
          Adapter a;
          a.name = getrimmt(beschreibung(desc));
          a.vendor = _hersteller_id(desc.VendorId);
          a.vram_gb = zahl::gerundet(static_cast<double>(desc.DedicatedVideoMemory) / BYTES_PRO_GB, 2);
          a.luid = luid_text(desc.AdapterLuid);
          a.rechenwerk = (desc.Flags & dx::DXGI_ADAPTER_FLAG_SOFTWARE) == 0 && !_ist_spiegeladapter(a.name);
          out.push_back(std::move(a));
        }
      } catch (...) {
        karte->Release();
        throw;
      }
      karte->Release();
    }
  } catch (...) {
    // Whatever was collected stands; the factory is still released.
  }
  factory->Release();
  return out;
}

std::vector<Adapter> _bestand_registry() {
  using platform::Hive;
  if (!platform::registry_open_key(Hive::LocalMachine, KLASSE_ANZEIGE).ok()) return {};
  std::vector<Adapter> out;
  for (std::uint32_t i = 0; i < UNTERSCHLUESSEL_HOECHSTENS;) {
    const auto unter = platform::registry_subkey_name(Hive::LocalMachine, KLASSE_ANZEIGE, i);
    if (!unter.ok()) break;
    ++i;
    const std::string& name = unter.value;
    if (name.empty() || !std::all_of(name.begin(), name.end(), [](unsigned char c) { return c >= '0' && c <= '9'; })) {
      continue;
    }
    std::string pfad = KLASSE_ANZEIGE;
    pfad += '\\';
    pfad += name;
    if (!platform::registry_open_key(Hive::LocalMachine, pfad).ok()) continue;
    const auto wert = [&](const char* n) { return platform::registry_read_value(Hive::LocalMachine, pfad, n); };
    const std::string desc = als_text(wert("DriverDesc"));
    if (desc.empty()) continue;
    Adapter a;
    a.name = getrimmt(desc);
    a.vendor = _vendor_aus_kennung(als_text(wert("MatchingDeviceId")), desc);
    a.vram_gb = gb(_reg_qword(wert("HardwareInformation.qwMemorySize")));
    a.rechenwerk = !_ist_spiegeladapter(desc);
    a.treiber = getrimmt(als_text(wert("DriverVersion")));
    out.push_back(std::move(a));
  }
  return out;
}

std::uint64_t _reg_qword(const platform::Result<platform::RegistryData>& wert) {
  if (!wert.ok()) return 0;
  if (const auto* q = std::get_if<std::uint64_t>(&wert.value)) return *q;
  if (const auto* d = std::get_if<std::uint32_t>(&wert.value)) return *d;
  if (const auto* b = std::get_if<std::vector<std::uint8_t>>(&wert.value); b && b->size() >= 8) {
    std::uint64_t n = 0;
    for (int k = 7; k >= 0; --k) n = (n << 8) | (*b)[static_cast<std::size_t>(k)];
    return n;
  }
  return 0;
}

std::vector<Adapter> _bestand_cim() {
  const std::string ausgabe =
      _run({"powershell", "-NoProfile", "-NonInteractive", "-Command",
            "(Get-CimInstance Win32_VideoController | ForEach-Object { $_.Name + '#' + [string]$_.AdapterRAM + '#' + "
            "[string]$_.PNPDeviceID }) -join '|'"},
           CIM_ZEITLIMIT);
  if (ausgabe.empty()) return {};
  const auto teilen = [](std::string_view text, char zeichen) {
    std::vector<std::string_view> teile;
    std::size_t start = 0;
    for (std::size_t pos; (pos = text.find(zeichen, start)) != std::string_view::npos; start = pos + 1) {
      teile.push_back(text.substr(start, pos - start));
    }
    teile.push_back(text.substr(start));
    return teile;
  };
  std::vector<Adapter> out;
  for (std::string_view satz : teilen(ausgabe, '|')) {
    const auto felder = teilen(satz, '#');
    const std::string name = getrimmt(felder[0]);
    if (name.empty()) continue;
    std::int64_t speicher = 0;
    if (felder.size() > 1) {
      // An empty field counts as 0.
      std::string_view zahl = text::strip_utf8(felder[1]);
      if (!zahl.empty() && zahl.front() == '+') zahl.remove_prefix(1);
      const char* ende = zahl.data() + zahl.size();
      if (!zahl.empty() && std::from_chars(zahl.data(), ende, speicher).ptr != ende) speicher = 0;
    }
    const std::string kennung = felder.size() > 2 ? std::string(felder[2]) : std::string();
    Adapter a;
    a.name = name;
    a.vendor = _vendor_aus_kennung(kennung, name);
    a.vram_gb = speicher > 0 ? gb(static_cast<std::uint64_t>(speicher)) : 0.0;
    a.rechenwerk = !_ist_spiegeladapter(name);
    out.push_back(std::move(a));
  }
  return out;
}

std::string _run(const std::vector<std::string>& args, double timeout) {
  try {
    if (args.empty() || !(timeout > 0.0)) return {};
    platform::ProcessRequest anfrage;
    anfrage.program = args[0];
    anfrage.arguments.assign(args.begin() + 1, args.end());
    anfrage.timeout = std::chrono::milliseconds(static_cast<std::int64_t>(timeout * 1000.0));
    const auto ergebnis = platform::run_process(anfrage);
    if (!ergebnis.ok()) return {};
    return getrimmt(text::repair_utf8(ergebnis.value.out));
  } catch (...) {
    return {};
  }
}

}  // namespace quorvel::hardware

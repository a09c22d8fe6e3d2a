#include "models/hardware.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <mutex>

#include "core/gerundet.h"
#include "core/text/utf8_text.h"
#include "dictation/engines/ladepruefung/ladepruefung.h"
#include "models/hardware_intern.h"
#include "models/texte.h"
#include "platform/cpu_info.h"
#include "platform/suchpfad.h"
#include "platform/windows_env.h"

namespace quorvel::hardware {

namespace {

namespace fs = std::filesystem;

// The least memory nvidia-smi must report for the CUDA build.
constexpr double CUDA_MINDEST_GB = 3.5;

constexpr std::array<std::string_view, 4> AMD_WOERTER{"radeon", "amd", "rx ", "rdna"};
constexpr std::array<std::string_view, 5> INTEL_WOERTER{"intel", "arc", "iris", "uhd", "hd graphics"};
constexpr std::array<std::string_view, 5> NVIDIA_WOERTER{"nvidia", "geforce", "quadro", "rtx", "gtx"};

std::mutex mutex;
std::function<GpuInfo()> ersatz;

std::string t(std::string_view key) { return modelltexte::t(key); }

template <std::size_t N>
bool trifft(std::string_view text, const std::array<std::string_view, N>& woerter) {
  return std::any_of(woerter.begin(), woerter.end(), [&](std::string_view w) { return text.find(w) != std::string_view::npos; });
}

std::string getrimmt(std::string_view text) { return std::string(text::strip_utf8(text)); }

GpuInfo erkennen() {
  if (auto nv = _nvidia()) return *nv;
  const std::vector<std::string> namen = _wmic_gpus();
  const NamenTest test = _namen_testen(namen);
  const std::string haupt = namen.empty() ? t("hardware.gpu.unknown") : namen.front();
  if (test.has_nvidia) {
    const std::string name = test.nv_name.value_or(haupt);
    if (_vulkan_available()) return {"nvidia", name, _vram_gb(), "vulkan", t("hardware.gpu.vulkan"), true};
    return {"nvidia", name, VRAM_UNBEKANNT, "cpu", t("hardware.gpu.nvidia_no_smi"), false};
  }
  if (test.has_amd || test.has_intel) {
    const std::string vendor = test.has_amd ? "amd" : "intel";
    if (_vulkan_available()) return {vendor, haupt, _vram_gb(), "vulkan", t("hardware.gpu.vulkan"), true};
    return {vendor, haupt, VRAM_UNBEKANNT, "cpu", t("hardware.gpu.no_vulkan_driver"), false};
  }
  const auto b = bestand(KETTE_WARTE);
  return {"none", haupt, 0.0, "cpu", t("hardware.gpu.none"), b && b->sicher()};
}

}  // namespace

std::optional<double> _als_zahl(std::string_view roh) {
  const std::string s = getrimmt(roh);
  if (s.empty()) return std::nullopt;
  const std::string klein = text::lower_ascii(s);
  const bool minus = klein[0] == '-';
  const std::string_view wort = std::string_view(klein).substr(minus || klein[0] == '+' ? 1 : 0);
  if (wort == "inf" || wort == "infinity") return minus ? -INFINITY : INFINITY;
  if (wort == "nan") return NAN;
  double wert = 0.0;
  const char* anfang = s.data() + (s[0] == '+' ? 1 : 0);
  const auto [ende, fehler] = std::from_chars(anfang, s.data() + s.size(), wert);
  if (fehler != std::errc() || ende != s.data() + s.size()) return std::nullopt;
  return wert;
}

NamenTest _namen_testen(const std::vector<std::string>& namen) {
  std::string joined;
  for (const std::string& n : namen) joined += (joined.empty() ? "" : " ") + n;
  joined = text::lower_utf8(joined);
  NamenTest test;
  test.has_amd = trifft(joined, AMD_WOERTER);
  test.has_intel = trifft(joined, INTEL_WOERTER);
  test.has_nvidia = trifft(joined, NVIDIA_WOERTER);
  if (test.has_nvidia) {
    for (const std::string& n : namen) {
      if (trifft(text::lower_utf8(n), NVIDIA_WOERTER)) {
        test.nv_name = n;
        break;
      }
    }
  }
  return test;
}

std::string _nvidia_smi_pfad() {
  if (auto p = platform::programm_auf_pfad("nvidia-smi"); !p.empty()) return p.string();
  std::vector<fs::path> kandidaten;
  for (const char* variable : {"ProgramFiles", "ProgramW6432", "ProgramFiles(x86)", "WINDIR"}) {
    const auto wert = platform::environment_variable_any_case(variable);
    if (!wert || wert->empty()) continue;
    if (std::string_view(variable) == "WINDIR") {
      kandidaten.push_back(fs::path(*wert) / "System32" / "nvidia-smi.exe");
    } else {
      kandidaten.push_back(fs::path(*wert) / "NVIDIA Corporation" / "NVSMI" / "nvidia-smi.exe");
    }
  }
  for (const fs::path& k : kandidaten) {
    std::error_code fehler;
    if (fs::exists(k, fehler)) return k.string();
  }
  return {};
}

std::optional<GpuInfo> _nvidia() {
  const std::string pfad = _nvidia_smi_pfad();
  if (pfad.empty()) return std::nullopt;
  const std::string antwort =
      _run({pfad, "--query-gpu=name,memory.total", "--format=csv,noheader,nounits"}, SMI_ZEITLIMIT);
  if (antwort.empty()) return std::nullopt;
  const std::string zeile = antwort.substr(0, antwort.find_first_of("\r\n"));
  GpuInfo info{"nvidia", getrimmt(zeile), 0.0, "cpu", {}, true};
  try {
    const auto komma = zeile.find(',');
    const auto speicher = komma == std::string::npos ? std::nullopt : _als_zahl(std::string_view(zeile).substr(komma + 1));
    if (komma == std::string::npos || zeile.find(',', komma + 1) != std::string::npos || !speicher) {
      throw std::invalid_argument("nvidia-smi line");
    }
    const double gb = *speicher / 1024.0;
    std::string engine = "cuda";
    if (!(gb >= CUDA_MINDEST_GB || gb == 0.0)) engine = _vulkan_available() ? "vulkan" : "cpu";
    info = GpuInfo{"nvidia", getrimmt(std::string_view(zeile).substr(0, komma)), gb, engine, {}, true};
  } catch (...) {
    info = GpuInfo{"nvidia", getrimmt(zeile), 0.0, "cpu", {}, false};
  }
  info.reason = t(info.engine == "cuda"     ? "hardware.gpu.nvidia_cuda"
                  : info.engine == "vulkan" ? "hardware.gpu.vulkan"
                                            : "hardware.gpu.nvidia_low_vram");
  return info;
}

std::vector<std::string> _wmic_gpus() {
  const auto b = bestand(KETTE_WARTE);
  if (!b || !b->sicher()) return {};
  std::vector<std::string> namen;
  for (const Adapter& a : b->echte()) namen.push_back(a.name);
  return namen;
}

double _vram_gb() {
  const auto b = bestand(KETTE_WARTE);
  if (!b || !b->sicher()) return VRAM_UNBEKANNT;
  double groesste = 0.0;
  for (const Adapter& a : b->echte()) groesste = std::max(groesste, a.vram_gb);
  return groesste > 0.0 ? zahl::gerundet(groesste, 1) : 0.0;
}

bool _vulkan_available() {
  try {
    const auto windir = platform::environment_variable_any_case("WINDIR");
    const fs::path lader = fs::path(windir && !windir->empty() ? *windir : "C:\\Windows") / "System32" / "vulkan-1.dll";
    std::error_code fehler;
    if (fs::exists(lader, fehler)) return ladepruefung::lader_tauglich(lader.string());
  } catch (...) {
  }
  try {
    if (platform::bibliothek_auffindbar("vulkan-1") || platform::bibliothek_auffindbar("vulkan")) return true;
  } catch (...) {
  }
  return !platform::programm_auf_pfad("vulkaninfo").empty() || !platform::programm_auf_pfad("vulkaninfoSDK").empty();
}

GpuInfo detect_gpu() {
  std::function<GpuInfo()> f;
  {
    std::lock_guard lock(mutex);
    f = ersatz;
  }
  if (f) return f();
  try {
    return erkennen();
  } catch (...) {
    return {"none", t("hardware.gpu.unknown"), 0.0, "cpu", t("hardware.gpu.none"), false};
  }
}

void set_detect_gpu(std::function<GpuInfo()> erkennung) {
  std::lock_guard lock(mutex);
  ersatz = std::move(erkennung);
}

bool cpu_supports_avx() noexcept {
  try {
    return platform::cpu_has_avx();
  } catch (...) {
    return false;
  }
}

bool cpu_supports_avx2() noexcept {
  try {
    return platform::cpu_has_avx2();
  } catch (...) {
    return false;
  }
}

}  // namespace quorvel::hardware

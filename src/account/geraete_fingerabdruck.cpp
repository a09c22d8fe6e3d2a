#include "account/geraete_fingerabdruck.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <utility>

#include <nlohmann/json.hpp>

#include "account/zustand_intern.h"
#include "core/atomic_file.h"
#include "core/branding.h"
#include "core/file_ops.h"
#include "core/json_text.h"
#include "core/paths.h"
#include "core/sha256.h"
#include "core/text/utf8_text.h"
#include "platform/child_process.h"
#include "platform/data_protection.h"
#include "platform/known_folders.h"

namespace quorvel::account::geraete_schutz {
namespace {

using Json = nlohmann::ordered_json;

// Only this program opens what it protects with it; one value for all data
// and all builds.
constexpr std::string_view ENTROPY = "quorvel-konto-schutz-v02";
static_assert(ENTROPY.size() == 24);

constexpr std::chrono::milliseconds GUID_FRIST{4000};

std::recursive_mutex fp_lock;
std::string fp_value;

std::string getrimmt(std::string_view text) { return std::string(text::strip_utf8(text)); }

std::string prozessor() {
  if (auto id = platform::environment_variable("PROCESSOR_IDENTIFIER"); id && !getrimmt(*id).empty()) {
    return getrimmt(*id);
  }
  // The family and the maker, as the kernel's table names them.
  std::ifstream info("/proc/cpuinfo");
  std::string zeile, familie, hersteller;
  while (std::getline(info, zeile) && (familie.empty() || hersteller.empty())) {
    const auto doppelpunkt = zeile.find(':');
    if (doppelpunkt == std::string::npos) continue;
    const std::string key = getrimmt(std::string_view(zeile).substr(0, doppelpunkt));
    const std::string wert = getrimmt(std::string_view(zeile).substr(doppelpunkt + 1));
    if (key == "cpu family" && familie.empty()) familie = "Family " + wert;
    if (key == "vendor_id" && hersteller.empty()) hersteller = wert;
  }
  if (familie.empty()) return hersteller;
  return hersteller.empty() ? familie : familie + ", " + hersteller;
}

std::string architektur() {
  if (auto a = platform::environment_variable("PROCESSOR_ARCHITECTURE"); a && !getrimmt(*a).empty()) {
    return getrimmt(*a);
  }
  utsname u{};
  if (::uname(&u) != 0) return "";
  const std::string m = u.machine;
  if (m == "x86_64") return "AMD64";
  if (m == "aarch64") return "ARM64";
  if (m == "i686" || m == "i386") return "x86";
  return m;
}

std::string rechnername() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return "";
  return name;
}

}  // namespace

std::string _benutzerprofil() noexcept {
  try {
    std::string wert;
    for (const char* variable : {"USERPROFILE", "LOCALAPPDATA"}) {
      if (auto v = platform::raw_environment_variable(variable); v && !getrimmt(*v).empty()) {
        wert = getrimmt(*v);
        break;
      }
    }
    if (wert.empty()) wert = getrimmt(platform::home_folder().string());
    while (!wert.empty() && (wert.back() == '\\' || wert.back() == '/')) wert.pop_back();
    return text::lower_utf8(wert);
  } catch (...) {
    return "";
  }
}

std::vector<std::string> _fp_parts() { return {rechnername(), architektur(), prozessor(), _benutzerprofil()}; }

std::string _fp_join(const std::vector<std::string>& teile) {
  std::string text;
  bool erstes = true;
  for (const auto& teil : teile) {
    if (teil.empty()) continue;
    if (!erstes) text += '|';
    text += teil;
    erstes = false;
  }
  return sha256::hex(text::repair_utf8(text, ""));
}

std::string _fp_seed(const std::vector<std::string>& parts) { return _fp_join(parts).substr(0, 16); }

std::filesystem::path _fp_cache_path() {
  const std::filesystem::path wurzel = paths::nutzerordner("LOCALAPPDATA", branding::APP_NAME);
  return wurzel.parent_path() / branding::KONTO_ORDNER / "machine.bin";
}

std::string _fp_read(const std::string& seed) {
  try {
    std::string roh;
    if (file_ops::read(_fp_cache_path(), roh)) return "";
    auto [inhalt, form] = intern::entschluesseln(roh, platform::dpapi::as_bytes(ENTROPY));
    if (!inhalt) return "";
    const Json satz = Json::parse(inhalt->begin(), inhalt->end());
    if (!satz.is_object()) return "";
    const Json v = satz.value("v", Json(0));
    if (!v.is_number_integer() || v.get<long long>() != FP_VER) return "";
    if (satz.value("seed", Json()) != seed) return "";
    const Json fp = satz.value("fp", Json(""));
    if (!fp.is_string() || fp.get<std::string>().size() != 32) return "";
    if (form != intern::FORM_NEU && intern::schutz_verfuegbar()) {
      _fp_write(seed, fp.get<std::string>(), satz.value("guid", Json(false)) == true);
    }
    return fp.get<std::string>();
  } catch (...) {
    return "";
  }
}

void _fp_write(const std::string& seed, const std::string& fp, bool guid_ok) {
  try {
    const double jetzt =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    const Json satz{{"v", FP_VER}, {"seed", seed}, {"fp", fp}, {"guid", guid_ok}, {"at", jetzt}};
    const std::string text = json_text::dump(satz);
    auto blob = platform::dpapi::protect(platform::dpapi::as_bytes(text), platform::dpapi::as_bytes(ENTROPY));
    // Without protection nothing is written: never a readable copy.
    if (!blob.ok()) return;
    const std::filesystem::path ziel = _fp_cache_path();
    if (file_ops::create_private_directory(ziel.parent_path())) return;
    const std::string_view bytes(reinterpret_cast<const char*>(blob.value.data()), blob.value.size());
    (void)atomic_file::replace(ziel, bytes);
  } catch (...) {
    // The next start measures again and, on this PC, gets the same value.
  }
}

std::string _machine_guid() {
  try {
    const auto wurzel = platform::environment_variable("SystemRoot");
    if (!wurzel || wurzel->empty()) return "";
    const std::filesystem::path programm = std::filesystem::path(*wurzel) / "System32" / "reg.exe";
    const std::filesystem::path ausgabe =
        std::filesystem::temp_directory_path() / ("quorvel-guid-" + std::to_string(::getpid()) + ".txt");
    (void)file_ops::remove(ausgabe);
    auto datei = platform::AppendFile::open(ausgabe);
    if (!datei.ok()) return "";
    auto kind = platform::start_child(platform::ChildRequest{
        .program = programm,
        .arguments = {"query", "HKLM\\SOFTWARE\\Microsoft\\Cryptography", "/v", "MachineGuid"},
        .working_folder = {},
        .output = datei.value,
        .input_null = true,
        .above_normal_priority = false,
        .die_with_parent = true,
    });
    std::string text;
    if (kind.ok()) {
      if (!kind.value->wait(GUID_FRIST)) {
        kind.value->kill();
        kind.value->wait(GUID_FRIST);
      } else {
        (void)file_ops::read(ausgabe, text);
      }
    }
    datei.value.reset();
    (void)file_ops::remove(ausgabe);
    std::istringstream teile(text);
    std::string teil;
    while (teile >> teil) {
      if (teil.find('-') != std::string::npos && teil.size() >= 32) return teil;
    }
    return "";
  } catch (...) {
    return "";
  }
}

std::string machine_fingerprint() noexcept {
  std::lock_guard l(fp_lock);
  if (!fp_value.empty()) return fp_value;
  std::vector<std::string> parts;
  try {
    parts = _fp_parts();
  } catch (...) {
  }
  const std::string seed = _fp_seed(parts);
  if (std::string gespeichert = _fp_read(seed); !gespeichert.empty()) {
    fp_value = std::move(gespeichert);
    return fp_value;
  }
  const std::string guid = _machine_guid();
  std::vector<std::string> alle = parts;
  alle.push_back(guid);
  std::string fp = _fp_join(alle).substr(0, 32);
  _fp_write(seed, fp, !guid.empty());
  fp_value = std::move(fp);
  return fp_value;
}

void _fp_vergessen() {
  std::lock_guard l(fp_lock);
  fp_value.clear();
}

}  // namespace quorvel::account::geraete_schutz

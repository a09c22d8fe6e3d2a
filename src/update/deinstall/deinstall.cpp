#include "update/deinstall/deinstall.h"

#include <cxxabi.h>

#include <fstream>
#include <regex>
#include <system_error>

#include "core/branding.h"
#include "core/call_stack.h"
#include "platform/registry.h"
#include "update/deinstall/raeumen.h"

namespace quorvel::deinstall {
namespace {

namespace fs = std::filesystem;

std::string klein(std::string s) {
  for (auto& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// The comparison form of a path in a command line: absolute and normalised,
// with one kind of separator. Names compare exactly, as this file system does.
std::string befehlsform(const fs::path& p) {
  std::string s = fs::absolute(p).lexically_normal().string();
  for (auto& c : s) {
    if (c == '\\') c = '/';
  }
  return s;
}

}  // namespace

bool ist_installation(const fs::path& ordner) {
  std::error_code ec;
  return fs::is_regular_file(ordner / "Update.exe", ec) && fs::is_directory(ordner / "current", ec);
}

std::string eigene_wurzel(const fs::path& exe_ein) {
  try {
    const fs::path exe = exe_ein.empty() ? fs::read_symlink("/proc/self/exe") : exe_ein;
    const fs::path ordner = fs::absolute(exe).parent_path();
    const fs::path oben = ordner.parent_path();
    std::error_code ec;
    if (klein(ordner.filename().string()) == "current" && fs::is_regular_file(oben / "Update.exe", ec)) {
      return oben.string();
    }
  } catch (...) {
  }
  return {};
}

std::string paket_kennung(const fs::path& wurzel) {
  try {
    std::ifstream in(wurzel / "current" / "sq.version", std::ios::binary);
    if (!in) return {};
    std::string text(20000, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    static const std::regex ID("<id>\\s*([A-Za-z0-9._-]{1,80})\\s*</id>");
    std::smatch m;
    if (std::regex_search(text, m, ID)) return m[1].str();
  } catch (...) {
  }
  return {};
}

std::string kasten_abstellen(const std::string& wurzel, Registry* registry) {
  try {
    Registry eigen;
    Registry& reg = registry != nullptr ? *registry : eigen;
    const auto lesen = [&](const std::string& key, const char* name) { return reg.lesen(key, name).value_or(""); };
    const auto schreiben = [&](const std::string& key, const char* name, const std::string& text) {
      reg.schreiben(key, name, text);
    };
    if (wurzel.empty()) return "keine Installation";
    std::string kennung = paket_kennung(wurzel);
    if (kennung.empty()) kennung = branding::APP_NAME;
    const std::string key = std::string(UNINSTALL_PREFIX) + kennung;
    const std::string wert = lesen(key, "UninstallString");
    if (wert.empty() || wert.find("--uninstall") == std::string::npos) return "kein Eintrag";
    std::string form = wert;
    for (auto& c : form) {
      if (c == '\\') c = '/';
    }
    if (form.find(befehlsform(fs::path(wurzel) / "Update.exe")) == std::string::npos) {
      return "der Eintrag gehört einer anderen Installation";
    }
    std::string still = wert;
    if (still.find("--silent") == std::string::npos) {
      while (!still.empty() && (still.back() == ' ' || still.back() == '\t')) still.pop_back();
      still += " --silent";
    }
    bool geaendert = false;
    if (still != wert) {
      schreiben(key, "UninstallString", still);
      geaendert = true;
    }
    auto leise = reg.lesen(key, "QuietUninstallString");
    if (!leise || *leise != still) {
      schreiben(key, "QuietUninstallString", still);
      return "still gestellt";
    }
    return geaendert ? "still gestellt" : "war schon still";
  } catch (...) {
    const std::type_info* typ = abi::__cxa_current_exception_type();
    return "nicht möglich (" + (typ ? call_stack::demangle(typ->name()) : std::string("unbekannt")) + ")";
  }
}

std::string kasten_abstellen() { return kasten_abstellen(eigene_wurzel()); }

}  // namespace quorvel::deinstall

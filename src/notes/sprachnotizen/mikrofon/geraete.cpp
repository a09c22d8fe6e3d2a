#include "notes/sprachnotizen/mikrofon/geraete.h"

#include "core/text/chars.h"
#include "core/text/utf.h"
#include "platform/audio_device.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace quorvel::sprachnotizen::mikrofon {
namespace {

constexpr std::array<std::string_view, 12> MIX_TEILE{"voicemeeter",  "vb-audio",     "cable output",    "virtual",
                                                     "stereo mix",   "stereomix",    "mixage",          "loopback",
                                                     "what u hear",  "monitor",      "wave link stream", "steam streaming"};
constexpr std::array<std::string_view, 3> VERARBEITET{"microphonefx", "nvidia broadcast", "krisp"};
constexpr std::array<std::string_view, 4> CONTROLLER{"dualsense", "dualshock", "wireless controller", "xbox"};

std::string klein(std::string_view s) { return text::to_utf8(text::lower(text::from_utf8(s))); }

std::string getrimmt(std::string_view s) { return text::to_utf8(text::strip(text::from_utf8(s))); }

template <std::size_t N>
bool enthaelt_eins(const std::string& n, const std::array<std::string_view, N>& teile) {
  return std::any_of(teile.begin(), teile.end(), [&](std::string_view t) { return n.find(t) != std::string::npos; });
}

// The pieces between runs of characters outside [0-9a-zäöüß].
bool hat_wort_mix(const std::string& n) {
  std::u32string stueck;
  for (char32_t c : text::from_utf8(n) + U" ") {
    const bool drin = (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z') || c == U'ä' || c == U'ö' || c == U'ü' ||
                      c == U'ß';
    if (drin) {
      stueck += c;
    } else {
      if (stueck == U"mix") return true;
      stueck.clear();
    }
  }
  return false;
}

std::optional<int> wasapi_index(platform::audio::AudioSystem& s) {
  const auto apis = s.host_apis();
  for (std::size_t i = 0; i < apis.size(); ++i) {
    if (apis[i].name.find("WASAPI") != std::string::npos) return static_cast<int>(i);
  }
  return std::nullopt;
}

}  // namespace

std::string geraete_art(std::string_view name) {
  const std::string n = klein(name);
  if (enthaelt_eins(n, VERARBEITET)) return std::string(MIKROFON);
  if (hat_wort_mix(n) || enthaelt_eins(n, MIX_TEILE)) return std::string(MIX);
  return std::string(MIKROFON);
}

bool ist_controller(std::string_view name) { return enthaelt_eins(klein(name), CONTROLLER); }

GeraeteInfo::GeraeteInfo(std::string n, bool s, std::string a)
    : name(std::move(n)), standard(s), art(a.empty() ? geraete_art(name) : std::move(a)) {}

std::vector<std::string> kandidaten(const std::vector<GeraeteInfo>& verfuegbar, std::string_view modus,
                                    const std::optional<std::string>& fest, const std::optional<std::string>& zuletzt) {
  if (modus == "Fest") {
    if (!fest || getrimmt(*fest).empty()) throw KeinMikrofon("kein festes Mikrofon gewählt");
    for (const auto& g : verfuegbar) {
      if (g.name == *fest) return {g.name};
    }
    throw KeinMikrofon("Mikrofon „" + *fest + "“ nicht gefunden");
  }
  std::vector<std::string> liste;
  const auto dazu = [&](const GeraeteInfo& g) {
    if (std::find(liste.begin(), liste.end(), g.name) == liste.end()) liste.push_back(g.name);
  };
  if (zuletzt && !zuletzt->empty()) {
    const auto it = std::find_if(verfuegbar.begin(), verfuegbar.end(), [&](const auto& g) { return g.name == *zuletzt; });
    if (it != verfuegbar.end()) dazu(*it);
  }
  const auto standard =
      std::find_if(verfuegbar.begin(), verfuegbar.end(), [](const auto& g) { return g.standard && !ist_controller(g.name); });
  if (standard != verfuegbar.end()) dazu(*standard);
  for (const auto& g : verfuegbar) {
    if (g.art == MIKROFON && !ist_controller(g.name)) dazu(g);
  }
  for (const auto& g : verfuegbar) {
    if (g.art == MIKROFON && ist_controller(g.name)) dazu(g);
  }
  if (std::none_of(verfuegbar.begin(), verfuegbar.end(), [](const auto& g) { return g.art == MIKROFON; })) {
    for (const auto& g : verfuegbar) {
      if (g.standard) dazu(g);
    }
    for (const auto& g : verfuegbar) dazu(g);
  }
  if (liste.empty()) throw KeinMikrofon("kein Mikrofon gefunden");
  return liste;
}

std::vector<std::string> waehle_mikrofone(const std::vector<GeraeteInfo>& verfuegbar, std::string_view modus,
                                          const std::optional<std::string>& fest,
                                          const std::optional<std::string>& zuletzt, double maximal) {
  auto liste = kandidaten(verfuegbar, modus, fest, zuletzt);
  const double ganz = std::isfinite(maximal) ? std::trunc(maximal) : 1.0;
  const auto k = static_cast<std::size_t>(std::clamp(ganz, 1.0, 6.0));
  if (liste.size() > k) liste.resize(k);
  return liste;
}

std::vector<GeraeteInfo> eingabegeraete(platform::audio::AudioSystem& s) noexcept {
  try {
    const auto wasapi = wasapi_index(s);
    int standard = s.default_input();
    if (wasapi) standard = s.host_apis()[static_cast<std::size_t>(*wasapi)].default_input;
    std::vector<GeraeteInfo> aus;
    const int n = s.device_count();
    for (int i = 0; i < n; ++i) {
      const auto d = s.device(i);
      if (!d.ok()) return {};
      if (d.value.max_input_channels <= 0) continue;
      if (wasapi && d.value.hostapi != *wasapi) continue;
      std::string name = getrimmt(d.value.name);
      if (name.empty() || std::any_of(aus.begin(), aus.end(), [&](const auto& g) { return g.name == name; })) continue;
      aus.emplace_back(std::move(name), i == standard);
    }
    return aus;
  } catch (...) {
    return {};
  }
}

std::optional<int> geraet_nach_name(platform::audio::AudioSystem& s, const std::string& name) noexcept {
  try {
    const auto wasapi = wasapi_index(s);
    const int n = s.device_count();
    for (int i = 0; i < n; ++i) {
      const auto d = s.device(i);
      if (!d.ok()) return std::nullopt;
      if (d.value.max_input_channels <= 0 || (wasapi && d.value.hostapi != *wasapi)) continue;
      if (getrimmt(d.value.name) == name) return i;
    }
  } catch (...) {
  }
  return std::nullopt;
}

std::optional<std::string> name_von_geraet(platform::audio::AudioSystem& s, const Geraetewahl& geraet,
                                           const WasapiKandidat& wasapi_kandidat) noexcept {
  try {
    if (std::holds_alternative<std::monostate>(geraet)) return std::nullopt;
    if (const auto* name = std::get_if<std::string>(&geraet)) {
      std::string t = getrimmt(*name);
      return t.empty() ? std::nullopt : std::optional(t);
    }
    const int nummer = std::get<int>(geraet);
    const std::optional<int> zwilling = wasapi_kandidat ? wasapi_kandidat(nummer) : std::nullopt;
    const auto d = s.device(zwilling.value_or(nummer));
    if (!d.ok()) return std::nullopt;
    std::string t = getrimmt(d.value.name);
    return t.empty() ? std::nullopt : std::optional(t);
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace quorvel::sprachnotizen::mikrofon

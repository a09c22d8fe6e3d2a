#include "discord/nachweis/kontext.h"

#include <algorithm>

#include "core/json_text.h"
#include "core/sha256.h"
#include "core/text/utf8_text.h"
#include "dictation/audio/audio_system.h"
#include "dictation/audio/audio_wahl.h"
#include "dictation/audio/geraetenamen.h"
#include "discord/discord_recording.h"

namespace quorvel::discord_einrichtung {

namespace {

Json wert(const Json& einstellungen, const char* schluessel) {
  if (!einstellungen.is_object()) return Json();
  const auto it = einstellungen.find(schluessel);
  return it == einstellungen.end() ? Json() : *it;
}

// A setting's text form; none, false and "" are the empty text.
std::string als_text(const Json& v) {
  if (v.is_null() || (v.is_boolean() && !v.get<bool>())) return "";
  if (v.is_string()) return v.get<std::string>();
  return json_text::dump(v);
}

std::string getrimmt(const Json& v) { return std::string(text::strip_utf8(als_text(v))); }

std::string taste(const Json& einstellungen, const char* schluessel) {
  return text::lower_utf8(getrimmt(wert(einstellungen, schluessel)));
}

}  // namespace

Json _keys(const Json& einstellungen) {
  return {{"key", "F24"}, {"ptt", taste(einstellungen, "ptt_key")}, {"toggle", taste(einstellungen, "toggle_key")}};
}

std::string kanonischer_text(const Json& kontext) {
  json_text::DumpOptions form;
  form.ensure_ascii = false;
  form.sort_keys = true;
  form.item_separator = ",";
  form.key_separator = ":";
  return json_text::dump(kontext, form);
}

std::string _hash(const Json& kontext) { return sha256::hex(kanonischer_text(kontext)); }

Json _default_identity() {
  try {
    const auto system = audio::audio_system();
    if (!system) throw std::runtime_error("no audio");
    const int index = system->default_input();
    if (index < 0) throw std::runtime_error("no default");
    const auto info = system->device(index);
    if (!info.ok()) throw std::runtime_error("query");
    const auto apis = system->host_apis();
    const int api = info.value.hostapi;
    const std::string hostapi =
        api >= 0 && static_cast<std::size_t>(api) < apis.size() ? apis[static_cast<std::size_t>(api)].name : "";
    const std::string name = audio::lesbarer_geraetename(info.value.name);
    if (name.empty() || hostapi.empty() || info.value.max_input_channels <= 0) throw std::runtime_error("no input");
    return {{"name", name}, {"hostapi", hostapi}};
  } catch (const MikrofonFehler&) {
    throw;
  } catch (const std::exception&) {
    throw MikrofonFehler();
  }
}

std::string setup_context(const Json& einstellungen) {
  Json kontext = _keys(einstellungen);
  kontext["v"] = 2;
  const Json kennung = wert(einstellungen, audio_wahl::K_KENNUNG);
  const Json geraet = wert(einstellungen, audio_wahl::K_WAHL);
  if (kennung.is_object() && !getrimmt(wert(kennung, "name")).empty()) {
    // Never the list number: the system renumbers devices after a restart
    // or a replug, and every proof would be void each time.
    kontext["mic"] = {{"name", getrimmt(wert(kennung, "name"))}, {"hostapi", getrimmt(wert(kennung, "hostapi"))}};
  } else if (!geraet.is_null()) {
    kontext["device"] = geraet;
  } else {
    kontext["defaultMic"] = _default_identity();
  }
  return _hash(kontext);
}

std::string legacy_setup_context(const Json& einstellungen) {
  Json kontext = _keys(einstellungen);
  kontext["device"] = wert(einstellungen, audio_wahl::K_WAHL);
  kontext["identity"] = wert(einstellungen, audio_wahl::K_KENNUNG);
  if (kontext["device"].is_null()) kontext["defaultMic"] = _default_identity();
  return _hash(kontext);
}

std::vector<std::string> accepted_contexts(const Json& einstellungen) {
  std::vector<std::string> ids;
  for (auto* formel : {&setup_context, &legacy_setup_context}) {
    try {
      ids.push_back(formel(einstellungen));
    } catch (const MikrofonFehler&) {
    }
  }
  return ids;
}

std::string context_or_placeholder(const Json& einstellungen) {
  try {
    return setup_context(einstellungen);
  } catch (const MikrofonFehler&) {
    return UNRESOLVED_DEFAULT;
  }
}

bool has_f24_conflict(const Json& einstellungen) {
  return discord_recording::has_f24_conflict(als_text(wert(einstellungen, "ptt_key")),
                                             als_text(wert(einstellungen, "toggle_key")));
}

}  // namespace quorvel::discord_einrichtung

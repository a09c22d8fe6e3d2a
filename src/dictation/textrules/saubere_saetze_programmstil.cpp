#include "dictation/textrules/saubere_saetze_programmstil.h"

#include <nlohmann/json.hpp>

#include <array>
#include <map>

#include "core/logging.h"
#include "core/text/chars.h"
#include "core/text/utf.h"
#include "dictation/textrules/muster.h"

namespace quorvel::saubere_saetze {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::array<const char*, 24> CHAT = {
    "whatsapp.exe", "telegram.exe",   "signal.exe",    "discord.exe",   "discordptb.exe",
    "discordcanary.exe", "slack.exe", "ms-teams.exe",  "teams.exe",     "skype.exe",
    "element.exe",  "viber.exe",      "threema.exe",   "line.exe",      "wechat.exe",
    "weixin.exe",   "messenger.exe",  "mattermost.exe", "rocketchat.exe", "zulip.exe",
    "wire.exe",     "beeper.exe",     "whatsapp.root.exe", "pidgin.exe"};
constexpr std::array<const char*, 14> MAIL = {
    "outlook.exe",  "olk.exe",       "hxoutlook.exe",  "thunderbird.exe", "mailspring.exe",
    "mailbird.exe", "emclient.exe",  "mailclient.exe", "postbox.exe",     "betterbird.exe",
    "claws-mail.exe", "thebat.exe",  "thebat64.exe",   "foxmail.exe"};
constexpr std::array<const char*, 37> EDITOR = {
    "code.exe",        "code - insiders.exe", "codium.exe",       "vscodium.exe",    "cursor.exe",
    "windsurf.exe",    "devenv.exe",          "rider64.exe",      "pycharm64.exe",   "pycharm.exe",
    "idea64.exe",      "webstorm64.exe",      "phpstorm64.exe",   "clion64.exe",     "goland64.exe",
    "datagrip64.exe",  "rubymine64.exe",      "studio64.exe",     "notepad++.exe",   "sublime_text.exe",
    "atom.exe",        "zed.exe",             "gvim.exe",         "nvim-qt.exe",     "windowsterminal.exe",
    "wt.exe",          "powershell.exe",      "pwsh.exe",         "cmd.exe",         "mintty.exe",
    "alacritty.exe",   "wezterm-gui.exe",     "hyper.exe",        "git-bash.exe",    "putty.exe",
    "conhost.exe",     "openconsole.exe"};

using Tabelle = std::map<std::string, std::optional<std::string>, std::less<>>;

const Tabelle& STIL_NACH_PROGRAMM() {
  static const Tabelle tabelle = [] {
    Tabelle t;
    for (const char* n : CHAT) t[n] = STIL_CHAT;
    for (const char* n : MAIL) t[n] = STIL_MAIL;
    for (const char* n : EDITOR) t[n] = STIL_EDITOR;
    return t;
  }();
  return tabelle;
}

std::u32string ohne_anfuehrung(std::u32string_view s) { return std::u32string(text::strip_chars(s, U"\"")); }

std::string als_stil(const Json& wert) {
  if (wert.is_null()) return "";
  const std::u32string t = wert.is_string() ? text::from_utf8(wert.get<std::string>()) : textrules::als_text(wert);
  return text::to_utf8(text::lower(text::strip(t)));
}

// Messengers chat, mail programs write mail, editors and terminals stay raw.
const std::optional<std::string>& eingebaut_fuer(const std::string& programm) {
  static const std::optional<std::string> keiner;
  const auto it = STIL_NACH_PROGRAMM().find(programm);
  return it == STIL_NACH_PROGRAMM().end() ? keiner : it->second;
}

}  // namespace

bool ist_erlaubter_stil(std::string_view stil) {
  return stil == "roh" || stil == "chat" || stil == "standard" || stil == "email" || stil == "notiz";
}

std::string programmdatei(const std::optional<std::string>& pfad_oder_name) {
  if (!pfad_oder_name) return "";
  std::u32string t = ohne_anfuehrung(text::strip(text::from_utf8(*pfad_oder_name)));
  for (char32_t& c : t) {
    if (c == U'/') c = U'\\';
  }
  if (t.empty()) return "";
  const std::size_t schnitt = t.rfind(U'\\');
  const std::u32string_view name = schnitt == std::u32string::npos ? std::u32string_view(t)
                                                                   : std::u32string_view(t).substr(schnitt + 1);
  return text::to_utf8(text::lower(text::strip(name)));
}

std::string programmname(std::optional<std::uintptr_t> hwnd, const ProgrammPfad& pfad_fuer) {
  if (!hwnd || *hwnd == 0 || !pfad_fuer) return "";
  try {
    return programmdatei(pfad_fuer(*hwnd));
  } catch (...) {
    return "";
  }
}

std::optional<std::string> stil_fuer_programm(const std::optional<std::string>& programm, const Json& zuordnung) {
  const std::string name = programmdatei(programm);
  if (name.empty()) return std::nullopt;
  if (zuordnung.is_object()) {
    for (const auto& [key, wert] : zuordnung.items()) {
      if (programmdatei(key) != name) continue;
      const std::string stil = als_stil(wert);
      if (stil == "standard") return std::nullopt;
      if (ist_erlaubter_stil(stil)) return stil;
      break;
    }
  }
  return eingebaut_fuer(name);
}

std::string stil_der_diktat(const std::string& style_preset, const Json& cfg_cleanup, const std::string& ziel_programm) {
  if (style_preset != "standard") return style_preset;
  try {
    if (!cfg_cleanup.is_object() || !textrules::wahr(cfg_cleanup.value("stil_je_programm", Json(false)))) {
      return "standard";
    }
    const auto stil = stil_fuer_programm(ziel_programm, cfg_cleanup.value("stil_zuordnung", Json::object()));
    return stil && !stil->empty() ? *stil : "standard";
  } catch (const std::exception&) {
    logging::get("diktat").warning("[programmstil] Stilwahl gescheitert");
    return style_preset;
  }
}

}  // namespace quorvel::saubere_saetze

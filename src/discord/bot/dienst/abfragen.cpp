#include "discord/bot/bausteine/bausteine.h"
#include "discord/bot/bausteine/laden.h"
#include "discord/bot/dienst/dienst.h"
#include "discord/bot/sprache/sprach_backend.h"
#include "discord/bot/dienst/zustand.h"
#include "discord/bot/komponenten.h"
#include "discord/bot/laufteile.h"
#include "discord/bot/modelle.h"
#include "discord/bot_kern/fehler.h"

// What the window asks the service: the bot's status and channels, joining
// and leaving, and the offer of AI models.
namespace quorvel::discord_bot::dienst {

using fehler::DiscordBotFehler;
using nlohmann::ordered_json;

namespace {

std::string als_text(const ordered_json& o, const char* name) {
  if (!o.contains(name)) return {};
  const auto& w = o[name];
  if (w.is_string()) return w.get<std::string>();
  if (w.is_null()) return {};
  return w.dump();
}

ordered_json eintrag_json(const modelle::Eintrag& e) {
  return {{"id", e.id}, {"name", e.name}, {"quelle", e.quelle}, {"pfad", e.pfad}, {"mb", e.mb}};
}

}  // namespace

ordered_json DiscordBotDienst::status() const {
  const auto s = z_->steuerung.load();
  const Phase p = phase();
  const std::string phase_name(phase_text(p));
  if (!s || (p != Phase::bereit && p != Phase::startet)) return {{"phase", phase_name}, {"online", false}};
  ordered_json antwort;
  try {
    antwort = s->status();
  } catch (const DiscordBotFehler& e) {
    return {{"phase", phase_name}, {"online", false}, {"error", e.text()}};
  }
  ordered_json out = {{"phase", phase_name}};
  if (antwort.is_object()) {
    for (const auto& [k, v] : antwort.items()) {
      if (k != "phase") out[k] = v;
    }
  }
  return out;
}

namespace {

std::shared_ptr<laufteile::Steuerung> tor(const std::shared_ptr<laufteile::Steuerung>& s, Phase p) {
  if (!s || p != Phase::bereit) throw DiscordBotFehler("nicht_bereit", KEIN_BOT);
  return s;
}

}  // namespace

ordered_json DiscordBotDienst::kanaele() const {
  const auto s = tor(z_->steuerung.load(), phase());
  ordered_json out = ordered_json::array();
  const ordered_json antwort = s->kanaele();
  if (!antwort.is_array()) return out;
  for (const auto& g : antwort) {
    if (!g.is_object()) continue;
    ordered_json kanaele = ordered_json::array();
    if (g.contains("channels") && g["channels"].is_array()) {
      for (const auto& k : g["channels"]) {
        if (k.is_object()) kanaele.push_back({{"id", als_text(k, "id")}, {"name", als_text(k, "name")}});
      }
    }
    out.push_back({{"guildId", als_text(g, "guildId")}, {"guildName", als_text(g, "guildName")}, {"channels", kanaele}});
  }
  return out;
}

void DiscordBotDienst::beitreten(const std::string& guild_id, const std::string& channel_id) const {
  tor(z_->steuerung.load(), phase())->beitreten(guild_id, channel_id);
}

void DiscordBotDienst::verlassen() const { tor(z_->steuerung.load(), phase())->verlassen(); }

std::string DiscordBotDienst::empfohlene_stufe() {
  const double ram = z_->ram_gb ? z_->ram_gb() : ampel::ram_gb();
  return modelle::empfehlung(ampel::grafikspeicher_gb(gpu()), ram);
}

ordered_json DiscordBotDienst::ki() {
  const ordered_json einst = einstellungen();
  ordered_json ki = einst.contains("ki") && einst["ki"].is_object() ? einst["ki"] : ordered_json::object();
  const std::string art = als_text(ki, "art");
  if ((art == "stufe" || !ki.contains("art")) && als_text(ki, "stufe").empty()) ki["stufe"] = empfohlene_stufe();
  if (!ki.contains("art")) ki["art"] = "stufe";
  return ki;
}

ordered_json DiscordBotDienst::ki_angebot() {
  const std::string empfehlung = empfohlene_stufe();
  const bausteine::Bausteine b(z_->pfade, {});
  ordered_json stufen = ordered_json::array();
  for (const auto id : modelle::REIHENFOLGE) {
    const modelle::Stufe* s = modelle::stufe(id);
    if (!s) continue;
    const bool da = b.llm_datei(ordered_json{{"art", "stufe"}, {"stufe", s->id}}).has_value();
    stufen.push_back({{"id", s->id},
                      {"titel", s->titel},
                      {"modell", s->anzeige},
                      {"mb", komponenten::mb(s->bytes)},
                      {"empfohlen", s->id == empfehlung},
                      {"da", da}});
  }
  const auto ollama = z_->ollama_modelle ? z_->ollama_modelle() : modelle::ollama_modelle(z_->ollama_url);
  const auto funde = z_->gefundene ? z_->gefundene() : modelle::gefundene();
  ordered_json gefunden = ordered_json::array();
  for (const auto& f : funde) {
    if (ollama && f.quelle == "Ollama") continue;
    gefunden.push_back(eintrag_json(f));
  }
  ordered_json ollama_liste = ordered_json::array();
  if (ollama) {
    for (const auto& e : *ollama) ollama_liste.push_back(eintrag_json(e));
  }
  return {{"stufen", stufen},     {"empfehlung", empfehlung},     {"gefunden", gefunden},
          {"ollama", ollama_liste}, {"ollamaLaeuft", ollama.has_value()}, {"wahl", ki()}};
}

bausteine::Stand DiscordBotDienst::bausteine_stand() {
  return bausteine::Bausteine(z_->pfade, bausteine::Sprache{sprache::whisper_exe, sprache::whisper_modell}).stand(variante(), ki());
}

void DiscordBotDienst::bausteine_laden(const bausteine::Fortschritt& fortschritt, const core::CancelEvent& abbruch) {
  const std::string v = variante();
  bausteine::laden(bausteine::Bausteine(z_->pfade, bausteine::Sprache{sprache::whisper_exe, sprache::whisper_modell}), v, fortschritt, abbruch, ki());
}

ampel::Ergebnis DiscordBotDienst::anforderungen() {
  const auto stand = bausteine_stand();
  return ampel::messen(z_->pfade.basis(), static_cast<double>(stand.fehlend_mb), gpu());
}

std::string DiscordBotDienst::datei_pruefen(std::string_view pfad) { return modelle::datei_fehler(pfad); }

void DiscordBotDienst::ereignisse(std::function<void(const ordered_json&)> ruf) {
  std::shared_ptr<laufteile::EreignisLeser> alt, neu;
  {
    const std::lock_guard l(z_->lock);
    z_->ereignis_ruf.store(ruf ? std::make_shared<const std::function<void(const ordered_json&)>>(ruf) : nullptr);
    alt = z_->leser.exchange(nullptr);
    const auto s = z_->steuerung.load();
    if (s && ruf && phase() == Phase::bereit) {
      neu = s->leser(std::move(ruf));
      z_->leser.store(neu);
    }
  }
  if (alt) alt->stoppen();
  if (neu) neu->starten();
}

void DiscordBotDienst::schliessen() noexcept {
  stoppen();
  z_->ereignis_ruf.store(nullptr);
}

}  // namespace quorvel::discord_bot::dienst

#include "phone/chat/wege.h"

#include <chrono>
#include <stdexcept>

#include "core/logging.h"
#include "core/text/utf8_text.h"
#include "phone/chat/felder.h"
#include "phone/chat/zugang.h"

namespace quorvel::handy::chat {
using nlohmann::json;
using nlohmann::ordered_json;

namespace {
logging::Channel& log() { return logging::get("quorvel.handy"); }



double sekunden(const ordered_json& wert) { return wert.is_number() ? wert.get<double>() : 0.0; }

std::string text_von(const ordered_json& wert) { return felder::text(json(wert)); }

ordered_json fehler(const char* schluessel) { return {{"fehler", schluessel}}; }

}  // namespace

ChatWege::ChatWege(const std::filesystem::path& basis, std::shared_ptr<ablage::Ablage> ablage,
                   std::function<void(const ordered_json&)> bei_neu, std::function<void()> bei_aenderung,
                   Endpunkte endpunkte, std::function<double()> uhr)
    : telegram_zugang_(std::make_shared<ChatZugang>(basis, "telegram")),
      discord_zugang_(std::make_shared<ChatZugang>(basis, "discord")),
      e_(std::move(endpunkte)),
      uhr_(uhr ? std::move(uhr) : felder::wanduhr) {
  const Rueckrufe r{std::move(bei_neu), std::move(bei_aenderung), uhr_};
  telegram_ = std::make_unique<telegram::TelegramQuelle>(telegram_zugang_, ablage, r, e_.telegram);
  discord_ = std::make_unique<discord::DiscordQuelle>(discord_zugang_, ablage, r, e_.discord, e_.discord_schlafe);
  // The key check reaches the service where the path's own calls do.
  e_.telegram = telegram_->endpunkt();
  e_.discord = discord_->endpunkt();
}

ChatWege::~ChatWege() = default;

ChatQuelle& ChatWege::quelle(const std::string& weg) {
  if (weg == "telegram") return *telegram_;
  if (weg == "discord") return *discord_;
  throw std::out_of_range("kein Chat-Weg");
}

ChatZugang& ChatWege::zugang(const std::string& weg) const {
  if (weg == "telegram") return *telegram_zugang_;
  if (weg == "discord") return *discord_zugang_;
  throw std::out_of_range("kein Chat-Weg");
}

bool ChatWege::irgendeiner() const { return telegram_zugang_->eingerichtet() || discord_zugang_->eingerichtet(); }

void ChatWege::starten() {
  for (const char* weg : WEGE) {
    if (zugang(weg).eingerichtet()) quelle(weg).start();
  }
}

void ChatWege::stop() {
  for (const char* weg : WEGE) quelle(weg).stop();
}

ordered_json ChatWege::einrichten(const std::string& weg, const std::optional<std::string>& token,
                                  std::shared_ptr<std::atomic<bool>> abbruch) {
  if (weg != "telegram" && weg != "discord") return fehler("handy.chat.err.weg");
  const std::string schluessel(text::strip_utf8(token.value_or("")));
  std::function<bool()> abbrechen;
  if (abbruch) abbrechen = [abbruch] { return abbruch->load(); };
  const auto abgebrochen = [&] { return abbruch && abbruch->load(); };
  ordered_json neu;
  try {
    if (weg == "telegram") {
      const json ich = telegram::pruefe_schluessel(schluessel, e_.telegram, abbrechen);
      neu = {{"name", ich.at("name")}, {"benutzer", ich.at("benutzer")}, {"code", telegram::neuer_code()}};
    } else {
      const json ich = discord::pruefe_schluessel(schluessel, e_.discord, abbrechen);
      neu = {{"name", ich.at("name")}, {"bot_id", ich.at("bot_id")}};
    }
  } catch (const SchluesselUngueltig&) {
    return fehler(abgebrochen() ? "handy.chat.err.abgebrochen" : "handy.chat.err.schluessel");
  } catch (const briefkasten::BriefkastenFehler& e) {
    // A cancel ends the check's request early; that is no network trouble.
    if (abgebrochen()) return fehler("handy.chat.err.abgebrochen");
    log().info("Chat {}: Pruefung gescheitert: {}", weg, e.what());
    return fehler("handy.chat.err.netz");
  }
  if (abgebrochen()) return fehler("handy.chat.err.abgebrochen");
  ChatQuelle& q = quelle(weg);
  q.stop(0);
  neu["warte_ab"] = uhr_();
  zugang(weg).speichere(schluessel, neu);
  q.start();
  return {{"ok", true}};
}

void ChatWege::nochmal(const std::string& weg) {
  if (weg != "telegram" && weg != "discord") return;
  ChatZugang& z = zugang(weg);
  if (!z.eingerichtet()) return;
  const double jetzt = uhr_();
  ordered_json neu = {{"warte_ab", jetzt}, {"intent_ab", 0}};
  if (weg == "telegram" && !z.gekoppelt()) neu["code"] = telegram::neuer_code();
  if (felder::gesetzt(z.get("intent_fehlt"))) neu["intent_ab"] = jetzt;
  z.setze(neu);
  ChatQuelle& q = quelle(weg);
  q.start();
  q.anstossen();
}

void ChatWege::trennen(const std::string& weg) {
  if (weg != "telegram" && weg != "discord") return;
  quelle(weg).stop(0);
  zugang(weg).trenne();
}

ordered_json ChatWege::zustand(const std::string& weg) const {
  const ChatZugang& z = zugang(weg);
  if (!z.eingerichtet()) return {{"weg", weg}, {"schritt", "aus"}};
  std::string schritt = "verbunden";
  if (felder::gesetzt(z.get("abgelaufen"))) {
    schritt = "abgelaufen";
  } else if (!z.gekoppelt()) {
    schritt = "koppeln";
  } else if (felder::gesetzt(z.get("intent_fehlt"))) {
    schritt = "intent";
  }
  bool zeit = false;
  if (schritt == "koppeln" || schritt == "intent") {
    const double ab = std::max(sekunden(z.get("warte_ab")), sekunden(z.get("intent_ab")));
    zeit = ab > 0 && uhr_() - ab > KOPPEL_ZEIT;
  }
  std::string link;
  const std::string benutzer = text_von(z.get("benutzer"));
  const std::string bot_id = text_von(z.get("bot_id"));
  if (weg == "telegram" && !benutzer.empty()) {
    link = schritt == "koppeln" ? telegram::link(benutzer, text_von(z.get("code")), e_.telegram)
                                : felder::ohne_schraegstrich(e_.telegram.link) + "/" + benutzer;
  } else if (weg == "discord" && !bot_id.empty() && schritt == "koppeln") {
    link = discord::einladung(bot_id, e_.discord);
  }
  const ordered_json f = z.get("fehler");
  return {{"weg", weg},
          {"schritt", schritt},
          {"name", text_von(z.get("name"))},
          {"ort", text_von(z.get("server_name"))},
          {"link", link},
          {"netz", f.is_string() && f.get<std::string>() == "netz"},
          {"zeit", zeit}};
}

}  // namespace quorvel::handy::chat

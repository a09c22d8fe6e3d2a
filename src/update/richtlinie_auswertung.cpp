#include "update/richtlinie_auswertung.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <system_error>

#include "core/branding.h"
#include "core/json_text.h"
#include "core/json_wert.h"
#include "core/logging.h"
#include "core/text/utf8_text.h"
#include "core/version.h"
#include "update/update_richtlinie.h"

namespace quorvel::richtlinie_auswertung {
namespace {

namespace ur = update_richtlinie;

constexpr std::array<std::string_view, 4> UNSINN_VERSIONEN = {"neu", "new", "0.0.0", "?"};

std::string text_von(const Json& objekt, const char* feld) {
  if (!objekt.is_object() || !objekt.contains(feld)) return "";
  return json_wert::text_oder_leer(objekt[feld]);
}

bool flag_von(const Json& objekt, const char* feld) {
  return objekt.is_object() && objekt.contains(feld) && json_wert::wahr(objekt[feld]);
}

Json keine() { return Json{{"art", "keine"}}; }

}  // namespace

Auswertung::Auswertung(Umfeld umfeld) : u_(std::move(umfeld)) {
  if (!u_.config) throw std::invalid_argument("Auswertung ohne Einstellungen");
  if (u_.installiert.empty()) u_.installiert = version::VERSION;
  if (u_.kanal.empty()) u_.kanal = branding::KANAL();
}

Auswertung::~Auswertung() { beenden(); }

double Auswertung::jetzt() const {
  if (u_.jetzt) return u_.jetzt();
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

void Auswertung::fehler(std::string_view bereich, std::exception_ptr e) const noexcept {
  try {
    if (u_.interner_fehler) return u_.interner_fehler(bereich, e);
    logging::get("update").error("[{}] Auswertung fehlgeschlagen", bereich);
  } catch (...) {
  }
}

std::shared_ptr<update::Aktualisierer> Auswertung::updater() const { return u_.updater ? u_.updater() : nullptr; }

std::optional<Json> Auswertung::block_aus(const Json& pay) const { return ur::regeln().aus_payload(pay); }

Json Auswertung::merk_lesen() const {
  Json merk = u_.config->get(ur::MERK_SCHLUESSEL, Json::object());
  return merk.is_object() ? merk : Json::object();
}

Json Auswertung::auswerten(const Json& pay, std::optional<double> zeit) noexcept {
  std::lock_guard einzeln(einzeln_);
  const auto regeln = ur::regeln();
  std::optional<Json> block;
  Json lage;
  try {
    block = regeln.aus_payload(pay);
    Json merk;
    {
      auto t = u_.config->transaction();
      merk = merk_lesen();
      if (block && text_von(*block, "status") == "aktiv") {
        Json neu = regeln.merk_kenntnis(merk, *block, zeit);
        if (!json_text::equal_ignoring_order(neu, merk)) {
          merk = std::move(neu);
          u_.config->set(ur::MERK_SCHLUESSEL, merk);
          (void)u_.config->save();
        }
      }
    }
    auto [paket_bereit, feed_erreichbar] = update_moeglich(block);
    ur::Eingaben e(paket_bereit, feed_erreichbar);
    e.installiert = u_.installiert;
    e.modus = update_mode();
    e.uebersprungen = json_wert::text_oder_leer(u_.config->get("update_skipped", ""));
    e.kanal = u_.kanal;
    e.plan = plan();
    e.geraet = geraet(block);
    e.merk = merk;
    e.jetzt = zeit;
    try {
      e.sprache = u_.sprache ? u_.sprache() : "";
    } catch (...) {
      e.sprache.clear();
    }
    if (e.sprache.empty()) e.sprache = "de";
    lage = regeln.lage(pay, e);
    if (ausweg_gilt(lage)) lage = ur::ausweg(lage);
  } catch (...) {
    fehler("update_richtlinie", std::current_exception());
    // Nothing is known after a failure: nothing can be applied either.
    ur::Eingaben leer(false, false);
    leer.installiert = "0.0.0";
    try {
      lage = regeln.lage(nullptr, leer);
    } catch (...) {
      lage = ur::ohne_richtlinie();
    }
  }
  {
    std::lock_guard l(stand_);
    lage_ = std::make_shared<const Json>(lage);
  }
  try {
    nach_aussen(lage, block);
  } catch (...) {
    fehler("update_richtlinie", std::current_exception());
  }
  return lage;
}

void Auswertung::nach_aussen(const Json& lage, const std::optional<Json>& block) {
  const std::string ziel = text_von(lage, "ziel");
  const auto updater = this->updater();
  if (updater && !text_von(lage, "ziel_sha256").empty()) {
    updater->setze_signierten_hash(ziel, text_von(lage, "ziel_sha256"));
  }
  // A paused or withdrawn policy stops exactly its target; any other
  // evaluation lifts the stop.
  if (updater) updater->setze_gestoppt(flag_von(lage, "unterdrueckt") ? ziel : "");
  if (u_.set_update_policy) u_.set_update_policy(ur::fuer_oberflaeche(lage));
  const std::string art = text_von(lage, "art");
  if (!art.empty() && art != "keine" && block && text_von(*block, "status") == "aktiv") {
    update_bericht("angekuendigt", ziel, art, text_von(lage, "id"), true);
  }
  if (flag_von(lage, "laden") && updater && updater->available_version() == ziel) updater->download_quiet();
}

void Auswertung::im_hintergrund(Json pay) {
  std::lock_guard l(warte_);
  if (beendet_) return;
  wartend_ = std::move(pay);
  if (!faden_.joinable()) faden_ = std::jthread([this](std::stop_token halt) { schleife(halt); });
  wach_.notify_one();
}

void Auswertung::schleife(std::stop_token halt) {
  std::unique_lock l(warte_);
  while (wach_.wait(l, halt, [this] { return wartend_.has_value(); })) {
    Json pay = std::move(*wartend_);
    wartend_.reset();
    l.unlock();
    (void)auswerten(pay);
    l.lock();
  }
}

void Auswertung::beenden() noexcept {
  {
    std::lock_guard l(warte_);
    beendet_ = true;
    wartend_.reset();
  }
  if (faden_.joinable()) {
    faden_.request_stop();
    faden_.join();
  }
}

Json Auswertung::lage() const {
  std::lock_guard l(stand_);
  return lage_ ? *lage_ : Json::object();
}

Json Auswertung::lage_fuer(const std::string& version) const {
  Json lage = this->lage();
  if (lage.empty()) lage = keine();
  const std::string ziel = text_von(lage, "ziel");
  if (!version.empty() && !ziel.empty() && ziel != version) return keine();
  return lage;
}

std::pair<bool, bool> Auswertung::update_moeglich(const std::optional<Json>& block) const noexcept {
  try {
    const auto updater = this->updater();
    if (!updater || !block) return {false, false};
    const auto angeboten = ur::fassung(updater->available_version());
    if (angeboten == std::tuple{0, 0, 0}) return {false, false};
    std::string mindest = text_von(*block, "mindest");
    if (mindest.empty()) mindest = text_von(*block, "ziel");
    if (angeboten < ur::fassung(mindest)) return {false, false};
    bool paket = false;
    try {
      paket = updater->paket_bereit();
    } catch (...) {
    }
    return {paket, feed_erreichbar()};
  } catch (...) {
    return {false, false};
  }
}

bool Auswertung::feed_erreichbar() const noexcept {
  try {
    if (json_wert::als_text(u_.config->get("update_last_lage", "")) != "verfuegbar") return false;
    const long long geprueft = json_wert::als_ganzzahl(u_.config->get("update_last_check", 0)).value_or(0);
    const long long alter = static_cast<long long>(std::floor(jetzt())) - geprueft;
    // A check stamped in the future (a clock set back) is stale, not fresh
    // for ever.
    if (alter < 0 || alter >= FEED_FRISCH_S) return false;
    const auto updater = this->updater();
    const std::int64_t laden_fehler = updater ? updater->laden_fehler() : 0;
    return laden_fehler == 0 || laden_fehler < geprueft;
  } catch (...) {
    return false;
  }
}

bool Auswertung::ausweg_gilt(const Json& lage) const {
  const std::string art = text_von(lage, "art");
  if (art.empty() || art == "keine") return false;
  std::vector<std::string> ziele;
  const auto updater = this->updater();
  for (std::string v : {text_von(lage, "ziel"), updater ? updater->available_version() : std::string()}) {
    if (!v.empty()) ziele.push_back(std::move(v));
  }
  const std::string ausgewichen = escaped();
  for (const auto& v : ziele) {
    if (!ausgewichen.empty() && v == ausgewichen) return true;
  }
  for (const auto& v : ziele) {
    if (u_.fehlversuche && u_.fehlversuche(v) >= ur::FEHLVERSUCHE_BIS_AUSWEG) return true;
  }
  return false;
}

std::string Auswertung::geraet(const std::optional<Json>& block) const noexcept {
  try {
    if (!block) return "";
    long long prozent = 100;
    if (block->contains("zielgruppe") && (*block)["zielgruppe"].is_object()) {
      prozent = json_wert::als_ganzzahl((*block)["zielgruppe"].value("prozent", Json(100))).value_or(100);
    }
    if (prozent >= 100 || !u_.fingerprint) return "";
    return u_.fingerprint();
  } catch (...) {
    return "";
  }
}

std::string Auswertung::plan() const noexcept {
  try {
    std::optional<Konto> konto = u_.konto ? u_.konto() : std::nullopt;
    if (!konto || !konto->angemeldet) return "";
    return konto->gast ? "gast" : "konto";
  } catch (...) {
    return "";
  }
}

std::string update_mode(const config::Config& config) noexcept {
  try {
    Json modus = config.get("update_mode", "ask");
    if (modus == "auto" || modus == "ask" || modus == "manual") return modus.get<std::string>();
  } catch (...) {
  }
  return "ask";
}

std::string Auswertung::update_mode() const noexcept { return richtlinie_auswertung::update_mode(*u_.config); }

void Auswertung::repariere_uebersprungene_version() noexcept {
  std::string wert;
  try {
    wert = text::lower_utf8(text::strip_utf8(json_wert::text_oder_leer(u_.config->get("update_skipped", ""))));
  } catch (...) {
    return;
  }
  bool unsinn = false;
  for (std::string_view v : UNSINN_VERSIONEN) unsinn = unsinn || v == wert;
  if (wert.empty() || !unsinn) return;
  try {
    const std::string zeile =
        "[update] uebersprungene Version '" + wert + "' war keine echte Versionsnummer, wird verworfen";
    if (u_.ausgabe) {
      u_.ausgabe(zeile);
    } else {
      std::printf("%s\n", zeile.c_str());
      std::fflush(stdout);
    }
  } catch (...) {
  }
  try {
    u_.config->set("update_skipped", "");
    (void)u_.config->save();
  } catch (...) {
  }
}

void Auswertung::update_bericht(const std::string& ergebnis, const std::string& nach, const std::string& code,
                                const std::string& richtlinie, bool einmalig) const noexcept {
  try {
    if (!u_.bericht_senden) return;
    Bericht b{ergebnis, u_.installiert, nach, code, richtlinie.empty() ? text_von(lage(), "id") : richtlinie,
              einmalig};
    (void)u_.bericht_senden(b);
  } catch (...) {
    fehler("update_bericht", std::current_exception());
  }
}

void Auswertung::set_escaped(std::string version) {
  std::lock_guard l(stand_);
  escaped_ = std::move(version);
}

std::string Auswertung::escaped() const {
  std::lock_guard l(stand_);
  return escaped_;
}

void Auswertung::neu_auswerten() noexcept {
  try {
    std::optional<Json> pay = u_.cached_payload ? u_.cached_payload() : std::nullopt;
    im_hintergrund(pay.value_or(Json(nullptr)));
  } catch (...) {
    fehler("update_richtlinie", std::current_exception());
  }
}

void Auswertung::vorwarnung_gesehen(const Json& tage_roh) noexcept {
  try {
    const std::optional<long long> tage = json_wert::als_ganzzahl(tage_roh);
    if (!tage || *tage <= 0) return;
    const Json lage = this->lage();
    if (text_von(lage, "art") != "pflicht") return;
    const long long stufe = json_wert::als_ganzzahl(lage.value("vorwarnung", Json(0))).value_or(0);
    if (stufe != *tage) return;
    std::optional<Json> pay = u_.cached_payload ? u_.cached_payload() : std::nullopt;
    if (!pay) return;
    std::optional<Json> block = block_aus(*pay);
    if (!block || text_von(*block, "id") != text_von(lage, "id")) return;
    {
      auto t = u_.config->transaction();
      u_.config->set(ur::MERK_SCHLUESSEL,
                     ur::regeln().vorwarnung_gezeigt(merk_lesen(), *block, static_cast<int>(*tage)));
      (void)u_.config->save();
    }
    update_bericht("vorwarnung", text_von(lage, "ziel"), std::to_string(*tage), text_von(lage, "id"));
    im_hintergrund(*pay);
  } catch (...) {
    fehler("update_richtlinie", std::current_exception());
  }
}

void Auswertung::spaeter() {
  std::optional<Json> pay = u_.cached_payload ? u_.cached_payload() : std::nullopt;
  if (!pay) return;
  std::optional<Json> block = block_aus(*pay);
  if (!block) return;
  bool erlaubt = false;
  {
    auto t = u_.config->transaction();
    auto [merk, ok] = ur::regeln().aufschieben(merk_lesen(), *block, std::nullopt);
    erlaubt = ok;
    u_.config->set(ur::MERK_SCHLUESSEL, merk);
    if (auto ec = u_.config->save()) throw std::system_error(ec, "Einstellungen nicht gespeichert");
  }
  if (erlaubt) update_bericht("aufgeschoben", text_von(*block, "ziel"), "", text_von(*block, "id"));
  im_hintergrund(*pay);
}

bool Auswertung::update_still_erlaubt() const noexcept {
  try {
    const auto updater = this->updater();
    const std::string angeboten = updater ? updater->available_version() : "";
    if (!angeboten.empty() && u_.fehlversuche && u_.fehlversuche(angeboten) >= ur::FEHLVERSUCHE_BIS_AUSWEG) {
      return false;
    }
    const Json lage = lage_fuer(angeboten);
    if (flag_von(lage, "unterdrueckt")) return false;
    if (text_von(lage, "art") != "keine") return flag_von(lage, "still_einspielen");
    return update_mode() == "auto";
  } catch (...) {
    return false;
  }
}

}  // namespace quorvel::richtlinie_auswertung

#pragma once

#include <QVariant>

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bruecke_fixture.h"
#include "notes/bruecke/bruecke_rand.h"

namespace quorvel::sprachnotizen_bruecke {

// The bridge's inner steps that the tests of the dashboard's edge reach.
struct RandZugang {
  static void sitzungsende(SprachnotizenBruecke& b) { b._sitzungsende(); }
  static void schluessel_lesen(SprachnotizenBruecke& b) { b._schluessel_lesen(); }
  static void alte_fertig(SprachnotizenBruecke& b, const QString& name, const QVariant& erg) {
    b._alte_fertig(name, erg);
  }
  static void klein_fertig(SprachnotizenBruecke& b, const QVariant& erg) { b._klein_fertig(erg); }
  static void umzug_fertig(SprachnotizenBruecke& b, const QVariant& erg) { b._umzug_fertig(erg); }
  static void klein_pruefen(SprachnotizenBruecke& b) { b._klein_pruefen(); }
  static void text_offen(SprachnotizenBruecke& b, std::vector<std::pair<std::string, std::string>> t) {
    b._text_offen = std::move(t);
  }
  static std::size_t text_offen_zahl(SprachnotizenBruecke& b) { return b._text_offen.size(); }
  static bool zuhoeren(SprachnotizenBruecke& b) { return b._zuhoeren; }
  static void zuhoeren_setzen(SprachnotizenBruecke& b, bool an) { b._zuhoeren = an; }
  static bool hat_cloud(SprachnotizenBruecke& b) { return b._cloud != nullptr; }
  static std::function<std::shared_ptr<handy::dienst::HandyDienst>(bool)> cloud_handy(SprachnotizenBruecke& b) {
    return b._cloud_handy_lieferant();
  }
  static bool hat_wache(SprachnotizenBruecke& b) { return b._alte_wache != nullptr; }
  static std::vector<int> alte_pids(SprachnotizenBruecke& b) { return b._alte_pids; }
  static bool alte_app_pruefen(SprachnotizenBruecke& b) { return b._alte_app_pruefen(); }
  static bool alte_haelt_auf(SprachnotizenBruecke& b) { return b._alte_haelt_auf(); }
  static QObject* sitzungs_filter(SprachnotizenBruecke& b) { return b._sitzung_filter ? &b : nullptr; }
  // One setting changed as the settings panel would, without the service.
  static void einst_setzen(SprachnotizenBruecke& b, const char* name, nlohmann::ordered_json wert) {
    auto neu = *b._einst_jetzt();
    neu[name] = std::move(wert);
    b._einstellungen_uebernehmen(std::move(neu), false);
  }
  static nlohmann::ordered_json einst(SprachnotizenBruecke& b, const char* name) {
    return b._einst_wert(name, nullptr);
  }
  static nlohmann::ordered_json toast_voll(SprachnotizenBruecke& b) { return b._toast; }
};

namespace testhilfe {

// A service with the edge's abilities: key, small model and backup.
class Rand final : public Kern,
                   public HoerenAuskunft,
                   public SchluesselAblage,
                   public KleinesModellAuskunft,
                   public Sicherung {
 public:
  using Kern::Kern;
  bool hoeren_verfuegbar() override { return verfuegbar; }
  std::string hoeren_grund() override { return verfuegbar ? "" : "modell"; }

  bool schluessel_vorhanden() override {
    spur_->merken("schluessel_vorhanden");
    if (vorhanden_wirft) throw std::runtime_error("Anmeldedaten gesperrt");
    return vorhanden;
  }
  void schluessel_setzen(const std::string& text) override {
    spur_->merken("schluessel_setzen");
    if (setzen_fehler) throw std::runtime_error(*setzen_fehler);
    gesetzt = text;
    vorhanden = true;
  }
  void schluessel_entfernen() override {
    spur_->merken("schluessel_entfernen");
    if (entfernen_fehler) throw std::runtime_error(*entfernen_fehler);
    vorhanden = false;
  }
  std::pair<bool, std::string> schluessel_pruefen() override {
    spur_->merken("schluessel_pruefen");
    return pruefung;
  }
  bool kleines_modell_fehlt() override {
    if (klein_wirft) throw std::runtime_error("kaputt");
    return klein_fehlt;
  }
  void sichern_jetzt() override { spur_->merken("sichern_jetzt"); }
  void text_setzen(const NotizId& id, const std::string& text) override {
    spur_->merken("text " + id + "=" + text);
    if (text_wirft) throw std::runtime_error("Platte voll");
  }

  bool verfuegbar = true;
  bool vorhanden = false;
  bool vorhanden_wirft = false;
  std::optional<std::string> setzen_fehler;
  std::optional<std::string> entfernen_fehler;
  std::string gesetzt;
  std::pair<bool, std::string> pruefung{true, "Schlüssel gültig"};
  bool klein_fehlt = false;
  bool klein_wirft = false;
  bool text_wirft = false;
};

inline SprachnotizenBruecke::Optionen mit_dienst(std::shared_ptr<NotizDienst> d, bool synchron = true) {
  SprachnotizenBruecke::Optionen o;
  o.synchron = synchron;
  o.fabrik = [d](const auto&, Rueckrufe) { return d; };
  return o;
}

inline QVariantMap ok(const QVariant& wert) { return {{"ok", wert}, {"daten", QVariant()}}; }
inline QVariantMap fehler(const QString& text) { return {{"fehler", text}, {"daten", QVariant()}}; }

}  // namespace testhilfe
}  // namespace quorvel::sprachnotizen_bruecke

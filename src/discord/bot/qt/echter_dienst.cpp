#include <nlohmann/json.hpp>

#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include "core/cancel_event.h"
#include "discord/bot/bausteine/bausteine.h"
#include "discord/bot/bausteine/laden.h"
#include "discord/bot/dienst/dienst.h"
#include "discord/bot/einstellungen.h"
#include "discord/bot/qt/bot_dienst.h"
#include "discord/bot/qt/werte.h"

namespace quorvel::discord_bot::bruecke {

namespace {

using nlohmann::ordered_json;

QString q(const std::string& text) { return QString::fromStdString(text); }

QVariantMap stand_karte(const bausteine::Stand& s) {
  QVariantList teile;
  for (const auto& t : s.teile) {
    teile.append(QVariantMap{{"id", q(t.id)},
                             {"titel", q(t.titel)},
                             {"mb", qlonglong(t.mb)},
                             {"da", t.da},
                             {"extra_mb", qlonglong(t.extra_mb)},
                             {"eigen", t.eigen}});
  }
  return {{"fertig", s.fertig},
          {"teile", teile},
          {"fehlend_mb", qlonglong(s.fehlend_mb)},
          {"platz_frei_mb", s.platz_frei_mb ? QVariant(qlonglong(*s.platz_frei_mb)) : QVariant()}};
}

QVariantMap pruefung_karte(const discord_rest::Pruefung& p) {
  return {{"ok", p.ok},         {"code", q(p.code)},         {"text", q(p.text)},
          {"bot_name", q(p.bot_name)}, {"bot_id", q(p.bot_id)}, {"app_id", q(p.app_id)},
          {"avatar_url", q(p.avatar_url)}};
}

QVariantMap ampel_karte(const ampel::Ergebnis& e) {
  QVariantList punkte;
  for (const auto& p : e.punkte) {
    QVariantMap m{{"id", q(p.id)},         {"titel", q(p.titel)},       {"wert", q(p.wert)},
                  {"kurz", q(p.kurz)},     {"soll", q(p.soll)},         {"soll_kurz", q(p.soll_kurz)},
                  {"anteil", p.anteil},    {"ok", p.ok},                {"hinweis", q(p.hinweis)}};
    if (p.name) m.insert("name", q(*p.name));
    punkte.append(m);
  }
  return {{"stufe", q(e.stufe)}, {"satz", q(e.satz)}, {"punkte", punkte}, {"gpu", q(e.gpu)}};
}

// The window's maps come in key order; the service takes the fields in the
// order of its record, so the first bad field is the record's first.
ordered_json in_satz_ordnung(const QVariantMap& teil) {
  const auto& standard = einstellungen::STANDARD();
  ordered_json aus = ordered_json::object();
  for (const auto& [k, v] : standard.items()) {
    const auto it = teil.constFind(QString::fromStdString(k));
    if (it != teil.constEnd()) aus[k] = als_json(*it, v.is_number_integer());
  }
  for (auto it = teil.constBegin(); it != teil.constEnd(); ++it) {
    const std::string k = it.key().toStdString();
    if (!aus.contains(k)) aus[k] = als_json(*it, false);
  }
  return aus;
}

class Echt final : public BotDienst {
 public:
  explicit Echt(dienst::Optionen optionen) : d_(std::move(optionen)) {}
  bool token_vorhanden() override { return d_.token_vorhanden(); }
  QVariantMap einstellungen() override { return als_qvariant(d_.einstellungen()).toMap(); }
  QVariantMap bausteine_stand() override { return stand_karte(d_.bausteine_stand()); }
  bool laeuft() override { return d_.laeuft(); }
  QVariantMap bot_info() override { return pruefung_karte(d_.bot_info()); }
  QVariantMap anforderungen() override { return ampel_karte(d_.anforderungen()); }
  void bausteine_laden(const Fortschritt& f, const core::CancelEvent& abbruch) override {
    bausteine::Fortschritt fort;
    fort.gesamt = [f](double anteil, const std::string& text) {
      if (f.gesamt) f.gesamt(anteil, q(text));
    };
    fort.teil = [f](const std::string& id, const std::string& stand, double anteil) {
      if (f.teil) f.teil(q(id), q(stand), anteil);
    };
    d_.bausteine_laden(fort, abbruch);
  }
  QVariantMap token_pruefen(const QString& token) override {
    return pruefung_karte(d_.token_pruefen(std::string_view(token.toStdString())));
  }
  void token_speichern(const QString& token) override { d_.token_speichern(token.toStdString()); }
  void token_loeschen() override { d_.token_loeschen(); }
  QString einladungslink() override { return q(d_.einladungslink()); }
  QVariantList server() override {
    QVariantList aus;
    for (const auto& s : d_.server()) aus.append(QVariantMap{{"id", q(s.id)}, {"name", q(s.name)}, {"icon_url", q(s.icon_url)}});
    return aus;
  }
  void starten(Melder melden) override {
    d_.starten([melden = std::move(melden)](const dienst::Meldung& m) {
      melden({{"phase", q(m.phase)},
              {"schritt", q(m.schritt)},
              {"fehler", m.fehler ? QVariant(q(*m.fehler)) : QVariant()},
              {"code", m.code ? QVariant(q(*m.code)) : QVariant()}});
    });
  }
  void stoppen() override { d_.stoppen(); }
  QVariantList kanaele() override { return als_qvariant(d_.kanaele()).toList(); }
  QVariantMap status() override { return als_qvariant(d_.status()).toMap(); }
  void beitreten(const QString& g, const QString& c) override { d_.beitreten(g.toStdString(), c.toStdString()); }
  void verlassen() override { d_.verlassen(); }
  void ereignisse(Ruf ruf) override {
    d_.ereignisse([ruf = std::move(ruf)](const ordered_json& e) { ruf(als_qvariant(e).toMap()); });
  }
  QVariantMap einstellungen_setzen(const QVariantMap& teil) override {
    return als_qvariant(d_.einstellungen_setzen(in_satz_ordnung(teil))).toMap();
  }
  QVariantMap ki_angebot() override { return als_qvariant(d_.ki_angebot()).toMap(); }
  QVariantList gedaechtnis() override {
    QVariantList aus;
    for (const auto& e : d_.gedaechtnis()) {
      aus.append(QVariantMap{{"id", qlonglong(e.id)},
                             {"personId", q(e.personId)},
                             {"person", q(e.person)},
                             {"text", q(e.text)},
                             {"zeit", qlonglong(e.zeit)}});
    }
    return aus;
  }
  void gedaechtnis_loeschen(std::optional<std::int64_t> eintrag) override {
    gedaechtnis::Auswahl auswahl;
    auswahl.eintrag = eintrag;
    (void)d_.gedaechtnis_loeschen(auswahl);
  }
  void schliessen() override { d_.schliessen(); }

 private:
  dienst::DiscordBotDienst d_;
};

}  // namespace

std::shared_ptr<BotDienst> echter_dienst() { return std::make_shared<Echt>(dienst::Optionen{}); }
std::shared_ptr<BotDienst> echter_dienst(dienst::Optionen optionen) { return std::make_shared<Echt>(std::move(optionen)); }

}  // namespace quorvel::discord_bot::bruecke

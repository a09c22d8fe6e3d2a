#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTimer>

#include <cmath>
#include <utility>

#include "files/eingaenge/qt/zustand.h"
#include "platform/desktop_audio.h"
#include "sessions/sitzung_erkennung/diktatweg.h"

namespace quorvel::eingaenge::bruecke {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

bool laeuft_noch(const std::string& z) { return z == pc_ton::STARTET || z == pc_ton::LAEUFT || z == pc_ton::STOPPT; }

// The dictation's answer as the transcription takes it: its pieces when the
// engine gave any, else its text.
pc_ton::Ergebnis ergebnis_aus(const Json& j) {
  if (j.is_string()) return j.get<std::string>();
  if (!j.is_array()) return std::monostate{};
  std::vector<pc_ton::Stueck> stuecke;
  for (const auto& s : j) {
    if (s.is_object()) stuecke.push_back({s.value("text", std::string()), {}});
  }
  return stuecke;
}

QVariantMap nicht_gespeichert() { return {{"ok", false}, {"wav", QString()}, {"txt", QString()}}; }

}  // namespace

std::unique_ptr<pc_ton::PcTonMitschrift> EingaengeBruecke::_baue_pc_ton(
    std::function<void(const pc_ton::Satz&, const std::string&)> bei_satz,
    std::function<void(const std::string&, const std::optional<std::string>&)> bei_zustand,
    std::function<void(double)> bei_pegel) {
  if (!z_->erkennung_da || !z_->erkenne) throw pc_ton::MitschriftFehler("nicht_bereit");
  auto weg = sitzung_erkennung::weg_fuer_steuerung(z_->erkenne, z_->tuer, z_->lage);
  auto sperre = z_->tuer ? sitzung_erkennung::sperre_ueber(z_->tuer) : nullptr;
  pc_ton::Optionen opt;
  opt.darf_weiter = [weg] { return weg->darf_weiter(); };
  // The controller lends its door, not its state: a dictation that holds or
  // waits for the recognition counts as busy.
  opt.belegt = [sperre] { return sperre && sperre->besetzt(); };
  opt.bei_satz = std::move(bei_satz);
  opt.bei_zustand = std::move(bei_zustand);
  opt.bei_pegel = std::move(bei_pegel);
  auto pc = std::make_unique<pc_ton::PcTonMitschrift>(
      [weg](const std::vector<float>& ton) { return ergebnis_aus((*weg)(ton)); }, std::move(opt));
  weg->setze_halt([roh = pc.get()] { return roh->soll_halten(); });
  return pc;
}

bool EingaengeBruecke::pcTonVerfuegbar() const {
  if (z_->pc || z_->eigene_pc_fabrik) return true;
  if (!z_->erkennung_da) return false;
  try {
    return platform::pc_ton() != nullptr;
  } catch (...) {
    return false;
  }
}

QString EingaengeBruecke::pcTonStatus() const { return z_->pc_zustand; }
QString EingaengeBruecke::pcTonFehler() const { return z_->pc_fehler; }
QString EingaengeBruecke::pcTonText() const { return z_->pc ? QString::fromStdString(z_->pc->text()) : QString(); }

QVariantList EingaengeBruecke::pcTonSaetze() const {
  QVariantList liste;
  if (!z_->pc) return liste;
  for (const auto& s : z_->pc->saetze()) {
    liste.append(QVariantMap{{"start", static_cast<int>(std::trunc(s.start))},
                             {"zeit", QString::fromStdString(pc_ton::zeit_text(s.start))},
                             {"text", QString::fromStdString(s.text)},
                             {"luecke", s.luecke}});
  }
  return liste;
}

int EingaengeBruecke::pcTonDauerS() const { return z_->pc_dauer; }
double EingaengeBruecke::pcTonPegel() const { return z_->pc_zustand == "laeuft" ? z_->pc_pegel->load() : 0.0; }
int EingaengeBruecke::pcTonRueckstandS() const {
  return z_->pc ? static_cast<int>(std::trunc(z_->pc->rueckstand_s())) : 0;
}

void EingaengeBruecke::pcTonStarten() {
  if (z_->pc_start_laeuft || (z_->pc && laeuft_noch(z_->pc->zustand()))) return;
  _pc_start_warten();
  _pc_speichern_warten();
  if (z_->pc) z_->pc->verwerfen();
  z_->pc.reset();
  z_->pc_fehler.clear();
  z_->pc_stopp_gewuenscht = false;
  const int lauf = ++z_->pc_lauf;
  auto weg = z_->meldeweg;
  auto bei_satz = [weg, lauf](const pc_ton::Satz&, const std::string&) {
    std::lock_guard l(weg->m);
    if (weg->b) Q_EMIT weg->b->_pc_satz(lauf);
  };
  auto bei_zustand = [weg, lauf](const std::string& zustand, const std::optional<std::string>& code) {
    std::lock_guard l(weg->m);
    if (weg->b) Q_EMIT weg->b->_pc_ereignis(QString::fromStdString(zustand), QString::fromStdString(code.value_or("")), lauf);
  };
  auto bei_pegel = [pegel = z_->pc_pegel](double p) { pegel->store(p); };
  try {
    z_->pc = z_->teile.pc_ton_fabrik(std::move(bei_satz), std::move(bei_zustand), std::move(bei_pegel));
    if (!z_->pc) throw std::runtime_error("keine Mitschrift gebaut");
  } catch (const pc_ton::MitschriftFehler& e) {
    z_->pc_fehler = QString::fromStdString(e.code);
    z_->pc_zustand = PC_FEHLER;
    z_->pc_takt->stop();
    Q_EMIT pcTonGeaendert();
    return;
  } catch (...) {
    log_fehler("Eingänge: PC-Ton nicht startbar", std::current_exception());
    z_->pc_fehler = "nicht_bereit";
    z_->pc_zustand = PC_FEHLER;
    z_->pc_takt->stop();
    Q_EMIT pcTonGeaendert();
    return;
  }
  // The start asks the dictation's door, opens the sound source (with a
  // retry) and creates the recording's file: nothing the interface may wait
  // for. Its own reports and then its outcome come back queued, in order.
  z_->pc_start_laeuft = true;
  z_->pc_zustand = QString::fromUtf8(pc_ton::STARTET.data(), static_cast<qsizetype>(pc_ton::STARTET.size()));
  z_->pc_dauer = 0;
  pc_ton::PcTonMitschrift* pc = z_->pc.get();
  z_->pc_start_faden = std::thread([pc, weg, lauf] {
    QString code;
    try {
      pc->start();
    } catch (const pc_ton::MitschriftFehler& e) {
      code = QString::fromStdString(e.code);
    } catch (...) {
      log_fehler("Eingänge: PC-Ton nicht startbar", std::current_exception());
      code = QStringLiteral("*");
    }
    std::lock_guard l(weg->m);
    if (weg->b) Q_EMIT weg->b->_pc_gestartet(code, lauf);
  });
  Q_EMIT pcTonGeaendert();
  Q_EMIT pcTonTextGeaendert();
}

void EingaengeBruecke::_pc_start_warten() {
  if (z_->pc_start_faden.joinable()) z_->pc_start_faden.join();
  z_->pc_start_laeuft = false;
}

void EingaengeBruecke::_pc_start_melden(const QString& code, int lauf) {
  if (lauf != z_->pc_lauf) return;
  // Its outcome is the worker's last act.
  _pc_start_warten();
  if (!z_->pc) return;
  if (code.isEmpty()) {
    z_->pc_zustand = QString::fromStdString(z_->pc->zustand());
    z_->pc_takt->start();
    if (z_->pc_stopp_gewuenscht) z_->pc->stop();
    z_->pc_stopp_gewuenscht = false;
    Q_EMIT pcTonGeaendert();
    Q_EMIT pcTonTextGeaendert();
    return;
  }
  z_->pc_fehler = code == QLatin1String("*") ? QStringLiteral("nicht_bereit") : code;
  z_->pc_zustand = PC_FEHLER;
  z_->pc_takt->stop();
  Q_EMIT pcTonGeaendert();
}

void EingaengeBruecke::pcTonStoppen() {
  // A run still starting stops as soon as its start is through.
  if (z_->pc_start_laeuft) z_->pc_stopp_gewuenscht = true;
  if (z_->pc) z_->pc->stop();
}

void EingaengeBruecke::_pc_zustand_melden(const QString& zustand, const QString& fehler, int lauf) {
  if (lauf != z_->pc_lauf || !z_->pc) return;
  z_->pc_zustand = zustand;
  if (!fehler.isEmpty()) z_->pc_fehler = fehler;
  if (zustand == "fertig" || zustand == "fehler" || zustand == "bereit") {
    z_->pc_takt->stop();
    Q_EMIT pcTonPegelGeaendert();
  }
  Q_EMIT pcTonGeaendert();
}

void EingaengeBruecke::_pc_text_melden(int lauf) {
  if (lauf == z_->pc_lauf) Q_EMIT pcTonTextGeaendert();
}

void EingaengeBruecke::_pc_tick() {
  if (!z_->pc) {
    z_->pc_takt->stop();
    return;
  }
  const int dauer = static_cast<int>(std::trunc(z_->pc->dauer_s()));
  if (dauer != z_->pc_dauer) {
    z_->pc_dauer = dauer;
    Q_EMIT pcTonGeaendert();
  }
  const double pegel = z_->pc_pegel->load();
  if (std::abs(pegel - z_->pc_gemeldeter_pegel) > 0.02) {
    z_->pc_gemeldeter_pegel = pegel;
    Q_EMIT pcTonPegelGeaendert();
  }
}

fs::path EingaengeBruecke::_ziel_ordner() const {
  if (z_->teile.dokumente && !z_->teile.dokumente->empty()) return *z_->teile.dokumente;
  QString dok = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (dok.isEmpty()) dok = QDir::home().filePath("Documents");
  return fs::path(dok.toStdString()) / "Quorvel" / "PC-Ton";
}

QVariantMap EingaengeBruecke::pcTonSpeichern(bool inBibliothek) {
  if (!z_->pc) return nicht_gespeichert();
  pc_ton::Gespeichert g;
  bool neu = false;
  try {
    g = z_->pc->speichern_vormerken(_ziel_ordner(), neu);
  } catch (...) {
    log_fehler("Eingänge: PC-Ton speichern", std::current_exception());
    return nicht_gespeichert();
  }
  const QString wav = QString::fromStdString(g.wav);
  const QString txt = QString::fromStdString(g.txt);
  if (neu) {
    // The names are claimed; moving hours of recording to another disk is
    // left to a worker, and the converter gets the file once it is whole.
    _pc_speichern_warten();
    z_->pc_speichert = true;
    z_->pc_nachreichen = inBibliothek && !wav.isEmpty() ? 1 : 0;
    pc_ton::PcTonMitschrift* pc = z_->pc.get();
    auto weg = z_->meldeweg;
    z_->pc_speicher_faden = std::thread([pc, weg, wav, txt] {
      bool ok = true;
      try {
        pc->speichern_abschliessen();
      } catch (...) {
        log_fehler("Eingänge: PC-Ton speichern", std::current_exception());
        ok = false;
      }
      std::lock_guard l(weg->m);
      if (weg->b) Q_EMIT weg->b->_pc_gespeichert(ok, wav, txt);
    });
  } else if (inBibliothek && !wav.isEmpty()) {
    if (z_->pc_speichert) {
      ++z_->pc_nachreichen;
    } else {
      dateienAnnehmen({wav}, "pcton");
    }
  }
  return {{"ok", !g.wav.empty() || !g.txt.empty()}, {"wav", wav}, {"txt", txt}};
}

void EingaengeBruecke::_pc_speichern_warten() {
  if (z_->pc_speicher_faden.joinable()) z_->pc_speicher_faden.join();
}

void EingaengeBruecke::_pc_gespeichert_melden(bool ok, const QString& wav, const QString& txt) {
  _pc_speichern_warten();
  z_->pc_speichert = false;
  const int n = std::exchange(z_->pc_nachreichen, 0);
  // The answer said "ok" before a byte was written: without this the
  // interface would go on showing files that are not there.
  Q_EMIT pcTonGespeichert(ok, wav, txt);
  if (!ok || wav.isEmpty()) return;
  for (int i = 0; i < n; ++i) dateienAnnehmen({wav}, "pcton");
}

void EingaengeBruecke::pcTonVerwerfen() {
  // A start or a save still under way ends first: the run object must
  // outlive it, and a discard must not take the recording being saved.
  _pc_start_warten();
  _pc_speichern_warten();
  if (z_->pc) z_->pc->verwerfen();
  z_->pc.reset();
  z_->pc_takt->stop();
  z_->pc_zustand = "bereit";
  z_->pc_fehler.clear();
  z_->pc_dauer = 0;
  Q_EMIT pcTonGeaendert();
  Q_EMIT pcTonTextGeaendert();
}

void EingaengeBruecke::pcTonKopieren() {
  try {
    if (!z_->pc) return;
    const std::string text = z_->pc->text();
    if (text.empty()) return;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) throw std::runtime_error("keine Oberfläche");
    QClipboard* c = QGuiApplication::clipboard();
    if (!c) throw std::runtime_error("keine Zwischenablage");
    c->setText(QString::fromStdString(text));
  } catch (...) {
    log_fehler("Eingänge: Text nicht kopiert", std::current_exception());
  }
}

void EingaengeBruecke::pcTonFensterZeigen() { Q_EMIT pcTonFensterGewuenscht(); }

void EingaengeBruecke::_pc_abbrechen() {
  z_->pc_takt->stop();
  _pc_start_warten();
  _pc_speichern_warten();
  if (!z_->pc) return;
  const std::string z = z_->pc->zustand();
  if (laeuft_noch(z)) {
    z_->pc->abbrechen();
  } else if (z == pc_ton::FERTIG) {
    z_->pc->verwerfen();
  } else {
    return;
  }
  z_->pc_zustand = "bereit";
  z_->pc_pegel->store(0.0);
}

}  // namespace quorvel::eingaenge::bruecke

#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/cancel_event.h"
#include "files/sprecher/fehler.h"
#include "files/sprecher/qt/teile.h"

// Stand-ins for the speaker bridge's collaborators: a store in memory, an
// engine that waits for the test's word, a cloud separator with a consent
// record of the test's own, and a main bridge object with the members the
// attachment reads.
namespace quorvel::sprecher::qt::test {

using Json = nlohmann::ordered_json;

inline Json aufnahme_zwei_saetze() {
  return Json::parse(R"({"saetze":[{"start_s":0.0,"ende_s":2.0,"text":"Hallo"},{"start_s":2.5,"ende_s":4.0,"text":"Ja"}],
                         "sprecher":null})");
}

class FakeAblage : public Ablage {
 public:
  std::optional<std::string> audio_pfad(const std::string& k) const override {
    std::lock_guard l(m);
    auto it = pfade.find(k);
    return it == pfade.end() ? std::nullopt : std::optional<std::string>(it->second);
  }
  std::optional<Json> laden(const std::string& k) const override {
    std::lock_guard l(m);
    if (laden_wirft) throw std::runtime_error("Platte");
    auto it = daten.find(k);
    return it == daten.end() ? std::nullopt : std::optional<Json>(it->second);
  }
  void speichern(const std::string& k, const Json& d) const override {
    std::lock_guard l(m);
    if (speichern_wirft) throw std::runtime_error("saetze_veraendert");
    daten[k] = d;
    ++geschrieben;
  }
  void anlegen(const std::string& k, Json d = aufnahme_zwei_saetze()) {
    std::lock_guard l(m);
    daten[k] = std::move(d);
    pfade[k] = "/ton/" + k + ".wav";
  }
  Json von(const std::string& k) const {
    std::lock_guard l(m);
    return daten.at(k);
  }

  mutable std::mutex m;
  mutable std::map<std::string, Json> daten;
  std::map<std::string, std::string> pfade;
  bool laden_wirft = false;
  bool speichern_wirft = false;
  mutable int geschrieben = 0;
};

inline trennung::Ergebnis zwei_sprecher() {
  trennung::Ergebnis e;
  e.segmente = {{0.0, 2.1, "S1"}, {2.4, 4.0, "S2"}};
  e.anzahl = 2;
  e.dauer_s = 4.0;
  e.modell = "test-modell";
  return e;
}

// Computes only when the test lets it (or at once with `sofort`), and stops
// with "abgebrochen" when the run's cancel flag is set while it waits.
class FakeLokal : public Lokal {
 public:
  std::string stimme() const override { return "eigenes"; }
  bool bereit() const override { return ist_bereit; }
  trennung::Ergebnis trenne(std::span<const float>, const trennung::LaufOptionen& o) override {
    {
      std::lock_guard l(m);
      anzahlen.push_back(o.anzahl);
      ++aufrufe;
    }
    if (o.fortschritt) o.fortschritt(0.5, "stimmen");
    std::unique_lock l(m);
    while (!sofort && !freigabe) {
      if (o.abbrechen && o.abbrechen->is_set()) throw fehler::SprecherFehler("abgebrochen");
      cv.wait_for(l, std::chrono::milliseconds(20));
    }
    if (fehler_code) throw fehler::SprecherFehler(*fehler_code);
    return ergebnis;
  }
  void schliessen() override { ++geschlossen; }
  void freigeben() {
    {
      std::lock_guard l(m);
      freigabe = true;
    }
    cv.notify_all();
  }

  std::mutex m;
  std::condition_variable cv;
  bool sofort = true;
  bool freigabe = false;
  bool ist_bereit = true;
  std::optional<std::string> fehler_code;
  trennung::Ergebnis ergebnis = zwei_sprecher();
  std::vector<std::optional<double>> anzahlen;
  std::atomic<int> aufrufe{0};
  std::atomic<int> geschlossen{0};
};

class FakeZustimmung : public cloud::Zustimmung {
 public:
  bool erteilt() const noexcept override { return ja; }
  void erteilen(std::string_view) override { ja = true; }
  void widerrufen() override { ja = false; }
  bool ja = false;
};

class FakeCloud : public Cloud {
 public:
  FakeCloud(std::shared_ptr<cloud::Zustimmung> z, bool schluessel, std::shared_ptr<std::atomic<int>> gelesen)
      : z_(std::move(z)), schluessel_(schluessel), gelesen_(std::move(gelesen)) {}
  std::pair<bool, std::string> bereit() const override {
    if (!z_->erteilt()) return {false, "keine_zustimmung"};
    ++*gelesen_;
    return schluessel_ ? std::pair<bool, std::string>{true, ""} : std::pair<bool, std::string>{false, "kein_schluessel"};
  }
  std::pair<trennung::Ergebnis, Json> trenne(std::span<const float>, const cloud::TrennOptionen&) const override {
    return {zwei_sprecher(), Json::parse(R"([{"start_s":0.0,"ende_s":2.0,"text":"Aus der Cloud","sprecher":"S1"}])")};
  }
  cloud::Zustimmung& zustimmung() const override { return *z_; }

 private:
  std::shared_ptr<cloud::Zustimmung> z_;
  bool schluessel_;
  std::shared_ptr<std::atomic<int>> gelesen_;
};

inline ton::Ton ton_von(std::size_t n) {
  auto werte = std::make_unique<float[]>(n);
  for (std::size_t i = 0; i < n; ++i) werte[i] = 0.0f;
  return ton::Ton(std::move(werte), n, n);
}

// The main bridge object as the attachment sees it.
class FakeBackend : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString state READ state NOTIFY stateChanged)
  Q_PROPERTY(QString uiLanguage READ uiLanguage NOTIFY languageChanged)

 public:
  QString state() const { return zustand; }
  QString uiLanguage() const { return sprache; }
  void setze_zustand(const QString& z) {
    zustand = z;
    Q_EMIT stateChanged();
  }
  Q_INVOKABLE QString tr(const QString& key) const {
    ++tr_gefragt;
    auto it = texte.find(key.toStdString());
    return it == texte.end() ? key : QString::fromStdString(it->second);
  }
  Q_INVOKABLE bool hatText(const QString& key) const { return texte.count(key.toStdString()) > 0; }

  QString zustand = QStringLiteral("idle");
  QString sprache = QStringLiteral("de");
  std::map<std::string, std::string> texte;
  mutable int tr_gefragt = 0;

 Q_SIGNALS:
  void stateChanged();
  void languageChanged();
};

// Only `tr`, no `hatText`, and no language.
class SchmalesBackend : public QObject {
  Q_OBJECT
 public:
  Q_INVOKABLE QString tr(const QString& key) const {
    return key == QLatin1String("sprecher_fehler_abbruch") ? QStringLiteral("Cancelled.") : key;
  }
};

}  // namespace quorvel::sprecher::qt::test

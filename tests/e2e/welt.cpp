#include "welt.h"

#include <X11/keysym.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <thread>

#include "account/account.h"
#include "account/konto_stand.h"
#include "erwartung.h"
#include "records/history/history.h"
#include "app/start/einzelinstanz.h"
#include "core/config_appdata.h"
#include "platform/audio_simulated.h"
#include "platform/process.h"
#include "platform/x11/x11_windows.h"
#include "records/diktat_journal/journal.h"
#include "records/rettung/rettung.h"
#include "ci_pflicht.h"
#include "umgebungswache.h"

namespace quorvel::testing::e2e {
namespace {

const fs::path WHISPER_SERVER = fs::path(QUORVEL_DEPS_CACHE) / "whisper.cpp-1.9.1" / "bin" / "whisper-server";
const fs::path TEST_MODELL = fs::path(QUORVEL_TEST_MODELS) / "ggml-tiny-words.bin";
// The legal mask's one control that shows whenever the mask does.
const std::string DIAGNOSE_HAKEN = "Fehlerberichte und Diagnosedaten senden (freiwillig).";

}  // namespace

std::string lesen(const fs::path& datei) { return datei_lesen(datei); }

std::vector<std::string> zeilen(const fs::path& datei) {
  std::vector<std::string> alle;
  std::ifstream in(datei);
  for (std::string z; std::getline(in, z);) {
    if (!z.empty()) alle.push_back(z);
  }
  return alle;
}

Kontodienst::Kontodienst(fs::path daten, fs::path programm) : daten_(std::move(daten)) {
  fs::create_directories(daten_);
  const auto schluessel = platform::run_process(
      {programm, {"public-key", "--data", daten_.string()}, {}, std::chrono::seconds(60)});
  if (!schluessel.ok() || schluessel.value.exit_code != 0) return;
  schluessel_ = schluessel.value.out;
  while (!schluessel_.empty() && std::isspace(static_cast<unsigned char>(schluessel_.back()))) schluessel_.pop_back();
  const fs::path port_datei = daten_ / "port";
  fs::remove(port_datei);
  auto aus = platform::AppendFile::open(daten_ / "dienst.log");
  if (!aus.ok()) return;
  platform::ChildRequest r;
  r.program = programm;
  r.arguments = {"serve",       "--data", daten_.string(), "--port", "0", "--port-file", port_datei.string(),
                 "--confirm-at-once", "--exit-with-parent"};
  r.output = aus.value;
  r.input_null = true;
  r.die_with_parent = true;
  auto kind = platform::start_child(r);
  if (!kind.ok()) return;
  kind_ = kind.value;
  int port = 0;
  wait_until(
      [&] {
        std::ifstream in(port_datei);
        return (in >> port && port > 0) || kind_->exit_code().has_value();
      },
      FRIST);
  if (!kind_->exit_code()) port_ = port;
}

void Kontodienst::anhalten() {
  if (!kind_) return;
  kind_->kill();
  kind_->wait(std::chrono::seconds(30));
  kind_.reset();
}

void Welt::SetUp() {
  StartTest::SetUp();
  const auto fehlt = [&](const std::string& was) { QUORVEL_SKIP_OR_FAIL_IN_CI(was); };
  for (const fs::path& noetig : {WHISPER_SERVER, fs::path("/usr/bin/espeak-ng")}) {
    if (!fs::exists(noetig)) return fehlt(noetig.string() + " is missing here");
  }
  sitzung_ = XSession::start(true, warum_nicht_, true);
  if (!sitzung_) return fehlt(warum_nicht_);
  arbeit_ = work();
  fs::create_directories(arbeit_);

  // The clip: German speech of a few seconds, at espeak-ng's own rate.
  clip_ = arbeit_ / "clip.wav";
  const auto gesprochen = platform::run_process(
      {"/usr/bin/espeak-ng", {"-v", "de", "-w", clip_.string(), "Guten Morgen, das ist ein kurzer Satz zum Testen."},
       {}, std::chrono::seconds(60)});
  ASSERT_TRUE(gesprochen.ok() && gesprochen.value.exit_code == 0) << gesprochen.value.err;
  const auto quelle = platform::audio::SimQuelle::aus_wav(clip_);
  clip_sekunden_ = static_cast<double>(quelle.wav.size()) / quelle.wav_kanaele / quelle.wav_rate;

  dienst_ = std::make_unique<Kontodienst>(arbeit_ / "konto");
  ASSERT_TRUE(dienst_->laeuft()) << lesen(arbeit_ / "konto" / "dienst.log");

  tisch_ = std::make_unique<Schreibtisch>(sitzung_->display());
  // From here on threads of this process read its environment.
  umgebungswache::scharf();
  ASSERT_TRUE(tisch_->da());
  ziel_ = sitzung_->start_target();
  ASSERT_TRUE(ziel_) << "the target program did not start";
  fenster_ = platform::x11::X11Windows::open(sitzung_->display());
  ASSERT_TRUE(fenster_);

  // The program binds these itself, later: held meanwhile, so no test
  // beside this one picks them.
  std::vector<int> versaetze{0};
  versaetze.insert(versaetze.end(), start::PORT_AUSWEICHE.begin(), start::PORT_AUSWEICHE.end());
  instanzports_ = testing::Portvorrat::nehmen(versaetze);
  ASSERT_TRUE(instanzports_);
  port_ = instanzports_->basis();
  serverports_ = testing::Portvorrat::nehmen({0});
  ASSERT_TRUE(serverports_);
  serverport_ = serverports_->basis();

  // The program finds the server and the model through its settings, as a
  // user who brought both names them.
  fs::create_directories(daten());
  // The recogniser gets a share of the machine, not all of it: with every
  // core its own, a dozen of these side by side (and the other tests) spin
  // on each other's threads, and a few seconds of speech take minutes.
  nlohmann::ordered_json einstellungen{{"whispercpp_exe", WHISPER_SERVER.string()},
                                       {"whispercpp_model", TEST_MODELL.string()},
                                       {"ui_language", "de"},
                                       {"cpu_threads", 2}};
  std::ofstream(config::CONFIG_PATH()) << einstellungen.dump(2);
}

void Welt::TearDown() {
  const auto geschrieben = umgebungswache::abschalten();
  EXPECT_TRUE(geschrieben.empty()) << "the environment of this process was changed while its threads read it: "
                                   << ::testing::PrintToString(geschrieben);
  programm_.reset();
  // A failed run leaves what the program recorded of it in the test's output.
  if (HasFailure() && !arbeit_.empty()) {
    std::cout << "--- quorvel.log\n" << lesen(daten() / "quorvel.log") << "--- journal\n";
    for (const auto& d : diktate()) std::cout << ::testing::PrintToString(d.zustaende) << " " << ::testing::PrintToString(d.codes) << "\n";
    std::cout << "--- pill\n" << ::testing::PrintToString(pillenzustaende()) << "\n";
  }
  fenster_.reset();
  ziel_.reset();
  dienst_.reset();
  tisch_.reset();
  sitzung_.reset();
  serverports_.reset();
  instanzports_.reset();
  StartTest::TearDown();
}

fs::path Welt::daten() const { return config::appdata_dir(); }

bool Welt::programm_starten(bool fenster_abwarten) {
  std::vector<std::pair<std::string, std::string>> dazu{
      {"QUORVEL_TEST_KONTO_BASIS", dienst_->basis()},
      {"QUORVEL_TEST_KONTO_SCHLUESSEL", dienst_->schluessel()},
      {"QUORVEL_TEST_MIKROFON_WAV", clip_.string()},
      {"QUORVEL_TEST_ROHANTWORT", (arbeit_ / "roh.jsonl").string()},
      {"QUORVEL_TEST_PILLE", (arbeit_ / "pille.txt").string()},
      {"QUORVEL_WHISPER_PORT", std::to_string(serverport_)},
      {start::PORT_UMGEBUNG, std::to_string(port_)},
      {"QT_QPA_PLATFORM", "xcb"},
  };
  dazu.insert(dazu.end(), umgebung_dazu_.begin(), umgebung_dazu_.end());
  // Qt finds the accessibility bus through the session bus, as on a
  // desktop; told the address directly, it never registers.
  std::vector<std::string> weg{"AT_SPI_BUS_ADDRESS="};
  weg.insert(weg.end(), umgebung_weg_.begin(), umgebung_weg_.end());
  programm_ = std::make_unique<Programm>(arbeit_, "programm", std::vector<std::string>{}, programm_datei_,
                                         std::move(dazu), std::move(weg));
  if (!fenster_abwarten) return programm_->pid() > 0;
  return programm_->pid() > 0 && wait_until(
                                     [&] {
                                       // The window's sign-in entry, or the legal mask over it.
                                       // Signed in, the entry leads to the account page instead.
                                       return tisch_->finden(programm_->pid(), Rolle::Knopf, "Anmelden").has_value() ||
                                              tisch_->finden(programm_->pid(), Rolle::Knopf, "Konto").has_value() ||
                                              tisch_->finden(programm_->pid(), Rolle::Knopf, "Bestätigen").has_value() ||
                                              tisch_->finden(programm_->pid(), Rolle::Knopf, "Weiter").has_value() ||
                                              programm_->warten(std::chrono::milliseconds(0)).has_value();
                                     },
                                     FRIST) &&
         !programm_->warten(std::chrono::milliseconds(0));
}

bool Welt::programm_einrichten(const std::function<void(const fs::path& qml)>& anpassen, std::string& warum) {
  // The program finds its interface beside its file: hard links of the
  // build's program and its module (no copies) in a folder with its own copy of the
  // interface files and the build's catalogues.
  const fs::path gebaut = fs::path(QUORVEL_EXE);
  fs::path ordner = arbeit_ / "installiert";
  for (int n = 2; fs::exists(ordner); ++n) ordner = arbeit_ / ("installiert" + std::to_string(n));
  std::error_code ec;
  fs::create_directories(ordner, ec);
  fs::create_hard_link(gebaut, ordner / gebaut.filename(), ec);
  // The start program loads the program proper from beside itself.
  if (!ec) fs::create_hard_link(gebaut.parent_path() / "quorvel_programm.so", ordner / "quorvel_programm.so", ec);
  if (ec) {
    warum = "no hard link of the program here: " + ec.message();
    return false;
  }
  fs::create_directory_symlink(gebaut.parent_path() / "ui", ordner / "ui", ec);
  if (!ec) fs::copy(gebaut.parent_path() / "qml", ordner / "qml", fs::copy_options::recursive, ec);
  if (ec) {
    warum = "the interface files could not be copied: " + ec.message();
    return false;
  }
  anpassen(ordner / "qml");
  programm_datei_ = ordner / gebaut.filename();
  return true;
}

void Welt::einstellen(const nlohmann::ordered_json& werte) {
  auto einstellungen = nlohmann::ordered_json::parse(lesen(config::CONFIG_PATH()));
  einstellungen.update(werte);
  std::ofstream(config::CONFIG_PATH()) << einstellungen.dump(2);
}

void Welt::neue_fassung_veroeffentlichen() {
  programm_beenden();
  dienst_->anhalten();
  dienst_ = std::make_unique<Kontodienst>(arbeit_ / "konto", QUORVEL_KONTO_NEUE_FASSUNG);
  ASSERT_TRUE(dienst_->laeuft()) << lesen(arbeit_ / "konto" / "dienst.log");
  ASSERT_TRUE(programm_starten()) << programm_->ausgabe() << tisch_->zeigen(programm_pid()) << lesen(daten() / "quorvel.log");
}

int Welt::programm_pid() const { return programm_ ? programm_->pid() : 0; }

std::string Welt::beweis() const { return account::load_state().legal_proof; }

void Welt::einrichtung_fortsetzen() {
  if (tisch_->finden(programm_pid(), Rolle::Knopf, "Deutsch")) {
    ASSERT_NO_FATAL_FAILURE(einrichtung_durchlaufen());
  } else if (tisch_->finden(programm_pid(), Rolle::Knopf, "Weiter")) {
    // A click that lands while the window is still coming up changes
    // nothing; a user clicks again until the window has gone on.
    const int pid = programm_pid();
    ASSERT_TRUE(wait_until(
        [&] {
          if (!tisch_->finden(pid, Rolle::Knopf, "Weiter")) return true;
          if (!tisch_->klicken(pid, Rolle::Knopf, "Weiter")) return false;
          return wait_until([&] { return !tisch_->finden(pid, Rolle::Knopf, "Weiter"); }, std::chrono::seconds(5));
        },
        FRIST))
        << tisch_->zeigen(pid);
  }
}

bool Welt::avatarblatt_faellig() const {
  if (account::load_state().ist_gast()) return false;
  const auto einstellungen = nlohmann::json::parse(lesen(config::CONFIG_PATH()), nullptr, false);
  return !(einstellungen.is_object() && einstellungen.value("avatar_start_gezeigt", false) == true);
}

void Welt::einrichtung_durchlaufen() {
  const int pid = programm_pid();
  // The language: the settings name a model of the user's own, so there is
  // nothing to fetch and the step leads on at once.
  // A language picked shows its model's download bar, and only then does
  // "Weiter" lead on: each click is seen to take before the next.
  ASSERT_TRUE(tisch_->klicken(pid, Rolle::Knopf, "Deutsch")) << tisch_->zeigen(pid);
  ASSERT_TRUE(wait_until([&] { return tisch_->finden(pid, Rolle::Balken, "").has_value(); }, FRIST))
      << "the click on the language did not take\n"
      << tisch_->zeigen(pid) << "--- the program's log\n" << lesen(daten() / "quorvel.log");
  ASSERT_TRUE(tisch_->klicken(pid, Rolle::Knopf, "Weiter")) << tisch_->zeigen(pid);
  ASSERT_TRUE(tisch_->klicken(pid, Rolle::Knopf, "Ohne Messung weiter"))
      << tisch_->zeigen(pid) << "--- the program's log\n" << lesen(daten() / "quorvel.log");
  // The recogniser question comes only where the measurement raises one;
  // without a measurement the trial may follow at once.
  ASSERT_TRUE(wait_until(
      [&] {
        return tisch_->finden(pid, Rolle::Knopf, "Überspringen").has_value() ||
               tisch_->finden(pid, Rolle::Knopf, "Weiter").has_value();
      },
      FRIST))
      << tisch_->zeigen(pid);
  if (!tisch_->finden(pid, Rolle::Knopf, "Überspringen")) {
    ASSERT_TRUE(tisch_->klicken(pid, Rolle::Knopf, "Weiter")) << tisch_->zeigen(pid);
  }
  ASSERT_TRUE(tisch_->klicken(pid, Rolle::Knopf, "Überspringen")) << tisch_->zeigen(pid);
  ASSERT_TRUE(tisch_->klicken(pid, Rolle::Knopf, "Fertig")) << tisch_->zeigen(pid);
  // An account that is no guest and was never offered its avatar gets the
  // one-time avatar sheet in the corner once the set-up has ended, with a
  // "Fertig" of its own; the user puts it off for later. The sheet can come
  // up a moment after the set-up's last button has gone, so whether it
  // comes is read from what decides it, not from the window in between.
  if (avatarblatt_faellig()) {
    ASSERT_TRUE(wait_until([&] { return tisch_->finden(pid, Rolle::Knopf, "Später").has_value(); }, FRIST))
        << tisch_->zeigen(pid);
    ASSERT_TRUE(tisch_->klicken(pid, Rolle::Knopf, "Später")) << tisch_->zeigen(pid);
  }
  ASSERT_TRUE(wait_until([&] { return !tisch_->finden(pid, Rolle::Knopf, "Fertig"); }, FRIST))
      << tisch_->zeigen(pid) << "--- the program's output\n" << programm_->ausgabe();
  EXPECT_FALSE(tisch_->finden(pid, Rolle::Knopf, "Deutsch")) << "the set-up stays";
  einrichtung_fertig_ = true;
}

void Welt::anmelden_und_annehmen(const std::string& adresse) {
  const int pid = programm_pid();
  const std::string passwort = "Lange-Passphrase-42";
  ASSERT_TRUE(tisch_->klicken(pid, Rolle::Knopf, "Anmelden")) << "the window's sign-in entry";
  // The dialog: to sign-up, address and password, sent; then back to
  // sign-in with the same, sent.
  // A click that lands while the dialog is still coming up changes nothing;
  // a user clicks again.
  ASSERT_TRUE(wait_until(
      [&] {
        if (tisch_->finden(pid, Rolle::Knopf, "Registrieren")) return true;
        if (!tisch_->klicken(pid, Rolle::Knopf, "Konto erstellen")) return false;
        return wait_until([&] { return tisch_->finden(pid, Rolle::Knopf, "Registrieren").has_value(); },
                          std::chrono::seconds(5));
      },
      FRIST))
      << tisch_->zeigen(pid);
  ASSERT_TRUE(tisch_->eintragen(pid, Rolle::Zeile, 0, adresse)) << tisch_->zeigen(pid);
  ASSERT_TRUE(tisch_->eintragen(pid, Rolle::Passwortzeile, 0, passwort)) << tisch_->zeigen(pid);
  ASSERT_TRUE(tisch_->klicken(pid, Rolle::Knopf, "Registrieren")) << tisch_->zeigen(pid);
  // A sign-up that went through turns the dialog back to the sign-in, whose
  // button is the second of that name after the window's entry.
  ASSERT_TRUE(tisch_->klicken(pid, Rolle::Knopf, "Anmelden", 1)) << tisch_->zeigen(pid);
  // The sign-in completes into the legal mask. An account without its
  // set-up on this computer has the welcome window come up over the main
  // window as well, with a mask of its own: the terms are taken there, in
  // front, once it stands.
  ASSERT_TRUE(wait_until([&] { return tisch_->finden(pid, Rolle::Knopf, "Bestätigen").has_value(); }, FRIST))
      << tisch_->zeigen(pid);
  const auto einrichtung = [&] { return lesen(daten() / "quorvel.log").find("Einrichtung startet") != std::string::npos; };
  if (einrichtung()) {
    ASSERT_TRUE(wait_until([&] { return tisch_->finden(pid, Rolle::Knopf, "Deutsch").has_value(); }, FRIST))
        << tisch_->zeigen(pid);
  }

  ASSERT_NO_FATAL_FAILURE(annehmen());
  // Then the new user walks the set-up's steps and speaks.
  if (einrichtung()) {
    ASSERT_NO_FATAL_FAILURE(einrichtung_durchlaufen());
  }
}

void Welt::annehmen() {
  const int pid = programm_pid();
  const std::string vorher = beweis();
  // The legal mask stands over the main window until the terms are taken.
  ASSERT_TRUE(tisch_->klicken(pid, Rolle::Haken, "Ich akzeptiere die Nutzungsbedingungen."));
  ASSERT_TRUE(tisch_->klicken(pid, Rolle::Haken, "Ich habe die Datenschutzhinweise zur Kenntnis genommen."));
  ASSERT_TRUE(tisch_->klicken(pid, Rolle::Knopf, "Bestätigen"));
  ASSERT_TRUE(wait_until([&] { return !beweis().empty() && beweis() != vorher; }, FRIST))
      << "no legal proof was stored; shown:\n" << tisch_->zeigen(pid);
  // The proof is on disk before the mask hears of it, and meanwhile the
  // mask still stands with its button saying "Bitte warten …" instead of
  // "Bestätigen": it takes every click until it is gone. Its choice of
  // diagnostics shows as long as it stands.
  ASSERT_TRUE(wait_until([&] { return !tisch_->finden(pid, Rolle::Haken, DIAGNOSE_HAKEN); }, FRIST))
      << "the mask stays\n" << tisch_->zeigen(pid);
}

void Welt::diktieren(const std::string& feld, bool umschalten, const std::function<void()>& waehrend) {
  const std::size_t vorher = pillenzustaende().size();
  ASSERT_NO_FATAL_FAILURE(sprechen(feld, umschalten, waehrend));
  ASSERT_TRUE(wait_until(
      [&] {
        const auto z = pillenzustaende();
        return z.size() > vorher + 1 && (z.back() == "idle" || z.back() == "fehler");
      },
      FRIST))
      << "the pill did not come to rest or to an error: " << ::testing::PrintToString(pillenzustaende()) << "\n"
      << lesen(daten() / "quorvel.log");
}

void Welt::sprechen(const std::string& feld, bool umschalten, const std::function<void()>& waehrend) {
  ASSERT_TRUE(ziel_->focus(feld, [&] { return fenster_->get_foreground_window().value; }));
  // As on a desktop at a user's pace, the accessibility bus knows the focus
  // before anyone speaks.
  ASSERT_TRUE(tisch_->fokus_abwarten(ziel_->pid(), feld == "passwort" ? Rolle::Passwortzeile : Rolle::Zeile, 0))
      << tisch_->zeigen(ziel_->pid());
  const std::size_t vorher = pillenzustaende().size();
  const auto kuerzel = [&](bool unten) {
    const unsigned long zweite = umschalten ? XK_space : XK_Alt_L;
    if (unten) {
      tisch_->taste(XK_Super_L, true);
      tisch_->taste(zweite, true);
    } else {
      tisch_->taste(zweite, false);
      tisch_->taste(XK_Super_L, false);
    }
  };
  kuerzel(true);
  if (umschalten) kuerzel(false);
  ASSERT_TRUE(wait_until(
      [&] {
        const auto z = pillenzustaende();
        return z.size() > vorher && z.back() == "listening";
      },
      FRIST))
      << "the pill never listened\n" << lesen(daten() / "quorvel.log");
  if (waehrend) waehrend();
  // The microphone speaks in real time from the start of the recording.
  std::this_thread::sleep_for(std::chrono::duration<double>(clip_sekunden_ + NACHLAUF_S));
  if (umschalten) kuerzel(true);
  kuerzel(false);
}

// The live journal is the one in the rescue store's running folder; the
// start report keeps a copy of a dead run's journal elsewhere, which never
// changes again.
std::optional<fs::path> Welt::laufendes_journal() const {
  for (const auto& eintrag : fs::recursive_directory_iterator(root())) {
    const fs::path& p = eintrag.path();
    if (p.filename() == diktat_journal::JOURNAL_DATEI && p.parent_path().filename() == rettung::LAUFEND_NAME &&
        p.parent_path().parent_path().filename() == rettung::ORDNER_NAME)
      return p;
  }
  return std::nullopt;
}

std::vector<Welt::Diktat> Welt::diktate() const {
  std::vector<Diktat> alle;
  std::vector<std::string> zeilen_;
  if (const auto journal = laufendes_journal()) zeilen_ = zeilen(*journal);
  for (const auto& zeile : zeilen_) {
    const auto satz = nlohmann::json::parse(zeile, nullptr, false);
    if (!satz.is_object() || !satz.contains("z")) continue;
    const std::string kennung = satz.value("k", "");
    auto it = std::find_if(alle.begin(), alle.end(), [&](const Diktat& d) { return d.kennung == kennung; });
    if (it == alle.end()) it = alle.insert(alle.end(), Diktat{kennung, {}, {}, {}});
    const std::string z = satz.value("z", "");
    it->zustaende.push_back(z);
    if (std::find(diktat_journal::ENDZUSTAENDE.begin(), diktat_journal::ENDZUSTAENDE.end(), z) !=
        diktat_journal::ENDZUSTAENDE.end()) {
      it->enden.push_back(z);
      it->codes.push_back(satz.value("code", ""));
    }
  }
  return alle;
}

int Welt::server_pid() const {
  const auto eintrag = nlohmann::json::parse(lesen(daten() / "whisper-server.pid"), nullptr, false);
  return eintrag.is_object() ? eintrag.value("pid", 0) : 0;
}

std::vector<fs::path> Welt::rettungen() const {
  // The rescue store is the folder that holds the journal's running folder.
  std::vector<fs::path> alle;
  const auto journal = laufendes_journal();
  if (!journal) return alle;
  for (const auto& datei : fs::recursive_directory_iterator(journal->parent_path().parent_path())) {
    if (datei.is_regular_file() && datei.path().extension() != ".jsonl") alle.push_back(datei.path());
  }
  return alle;
}

void Welt::erstes_diktat_pruefen(const std::string& adresse) {
  // Consecutive repeats of one state count once.
  const auto folge = [](std::vector<std::string> z) {
    z.erase(std::unique(z.begin(), z.end()), z.end());
    return z;
  };
  ASSERT_EQ(ziel_->ask("copy"), "ok");
  const std::string bild = ziel_->ask("clipboard image/png").value_or("");
  const std::string text = ziel_->ask("clipboard text/plain").value_or("");
  ASSERT_FALSE(bild.empty());

  const std::size_t pille_vorher = pillenzustaende().size();
  ASSERT_NO_FATAL_FAILURE(diktieren("zeile"));
  const auto antworten = rohantworten();
  if (antworten.empty()) {
    for (const auto& d : diktate()) ADD_FAILURE() << "journal: " << ::testing::PrintToString(d.zustaende) << " "
                                                  << ::testing::PrintToString(d.codes);
  }
  ASSERT_FALSE(antworten.empty()) << "the engine never answered; the pill: " << ::testing::PrintToString(pillenzustaende())
                                  << "\n" << lesen(daten() / "quorvel.log");
  const std::string soll =
      erwartet(nlohmann::json::parse(antworten.back()), aufgenommen(clip_, clip_sekunden_ + NACHLAUF_S));
  ASSERT_FALSE(soll.empty()) << antworten.back();
  EXPECT_TRUE(wait_until([&] { return ziel_->text("zeile") == soll; }, FRIST))
      << "typed: " << ziel_->text("zeile") << "\nexpected: " << soll;

  const auto pille = pillenzustaende();
  // The pill was at rest before the shortcut; its record of that rest can
  // reach the file after the count above and is no step of the dictation.
  auto ab = pille.begin() + static_cast<std::ptrdiff_t>(pille_vorher);
  while (ab != pille.end() && *ab == "idle") ++ab;
  EXPECT_EQ(folge({ab, pille.end()}),
            (std::vector<std::string>{"listening", "transcribing", "inserting", "done", "idle"}));
  const auto eintraege = diktate();
  ASSERT_EQ(eintraege.size(), 1u);
  EXPECT_EQ(eintraege.front().enden, std::vector<std::string>{"zugestellt"});
  EXPECT_EQ(eintraege.front().codes, std::vector<std::string>{"D-000"});
  EXPECT_TRUE(tisch_->keine_taste_unten());
  EXPECT_EQ(ziel_->ask("clipboard image/png"), bild);
  EXPECT_EQ(ziel_->ask("clipboard text/plain"), text);
  EXPECT_TRUE(rettungen().empty());

  programm_beenden();
  history::History verlauf;
  verlauf.set_account(account::account_key(adresse));
  const auto gespeichert = verlauf.items();
  ASSERT_EQ(gespeichert.size(), 1u);
  EXPECT_EQ(gespeichert.front().value("text", ""), soll);

  const auto konto = account::load_state();
  const std::string log = lesen(daten() / "quorvel.log");
  EXPECT_EQ(log.find(soll), std::string::npos) << "the log holds the dictated text";
  for (const std::string& token : {konto.access_token, konto.refresh_token}) {
    ASSERT_FALSE(token.empty());
    EXPECT_EQ(log.find(token), std::string::npos) << "the log holds a token";
  }
}

}  // namespace quorvel::testing::e2e

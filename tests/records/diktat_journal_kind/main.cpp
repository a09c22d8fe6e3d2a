// A program that keeps the process-wide journal the way the application does
// and dies by SIGKILL at a chosen moment of a dictation; started again, it
// activates the journal, prints what came back and hands it over as the
// start does (into the rescue store, ended with D-701).
//
//   diktat_journal_kind oeffnen <app data folder> begonnen|beim_sichern|gesichert|befoerdert
//   diktat_journal_kind starten <app data folder>

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>

#include "records/diktat_journal/journal.h"
#include "test_rettung.h"

using namespace quorvel::diktat_journal;

namespace {

[[noreturn]] void sterben() {
  ::kill(::getpid(), SIGKILL);
  std::this_thread::sleep_for(std::chrono::seconds(60));
  std::_Exit(3);
}

int oeffnen(testing::TestRettung& rettung, const std::string& stufe) {
  if (stufe == "beim_sichern") {
    rettung.beim_schreiben = [](const std::filesystem::path& teil) {
      std::FILE* f = std::fopen(teil.c_str(), "wb");
      if (f != nullptr) std::fputs("RIFF", f), std::fclose(f);
      sterben();
    };
  }
  Journal& j = JOURNAL();
  j.setze_rettung(rettung.anschluss());
  j.aktivieren();
  std::string k = j.beginnen({.dauer_s = 0.1, .owner_key = "local"});
  // The begin line is on disk before the stage the kill comes at.
  j.leeren(30.0);
  if (stufe == "begonnen") sterben();
  j.sichern(k, std::make_shared<const std::vector<float>>(1600, 0.25f));
  if (stufe == "beim_sichern") std::this_thread::sleep_for(std::chrono::seconds(60));
  if (!j.wav(k, 30.0)) return 4;
  if (stufe == "gesichert") j.leeren(30.0), sterben();
  if (!j.befoerdern(k, {.grund = "D-401"})) return 5;
  if (stufe == "befoerdert") j.leeren(30.0), sterben();
  return 2;
}

int starten(testing::TestRettung& rettung) {
  Journal& j = JOURNAL();
  RettungsAnschluss r = rettung.anschluss();
  j.setze_rettung(r);
  nlohmann::json aus = nlohmann::json::array();
  for (const OffenesDiktat& o : j.aktivieren()) {
    aus.push_back({{"kennung", o.kennung}, {"wav", o.wav ? nlohmann::json(o.wav->string()) : nlohmann::json()}});
    if (o.wav) r.uebernehmen(*o.wav, {});
    j.ende(o.kennung, GEMELDET, "D-701", {.protokoll = false});
  }
  std::printf("%s\n", aus.dump().c_str());
  return j.abschliessen() ? 0 : 6;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  testing::TestRettung rettung;
  rettung.basis = argv[2];
  std::string modus = argv[1];
  if (modus == "oeffnen" && argc == 4) return oeffnen(rettung, argv[3]);
  if (modus == "starten") return starten(rettung);
  return 2;
}

// A program that keeps the process-wide journal the way the application does
// and dies by SIGKILL at a chosen moment of a dictation; started again, it
// activates the journal, prints what came back and hands it over as the
// start does (into the rescue store, ended with D-701).
//
//   diktat_journal_kind oeffnen <app data folder>
//       begonnen|beim_sichern|gesichert|befoerdert|zugestellt|ende_beim_sichern
//   diktat_journal_kind starten <app data folder>
//
// "zugestellt" dies while the end line of a delivered take is being written;
// "ende_beim_sichern" delivers the take while its audio is still being saved
// and dies at its end line once the saving is over. Both keep a journal of
// their own whose writer dies there, never destroyed like the process-wide one.

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include "core/file_ops.h"
#include "dictation/audio/ereignis.h"
#include "records/diktat_journal/journal.h"
#include "test_rettung.h"

using namespace quorvel::diktat_journal;

namespace {

[[noreturn]] void sterben() {
  ::kill(::getpid(), SIGKILL);
  std::this_thread::sleep_for(std::chrono::seconds(60));
  std::_Exit(3);
}

// Dies while the journal writes the end line of a delivered take, once
// `vor_dem_tod` returned.
std::function<void()> vor_dem_tod;
Naehte sterbend_am_ende() {
  Naehte n;
  n.zeile_schreiben = [](const std::filesystem::path& datei, std::string_view text) {
    if (text.find(ZUGESTELLT) != std::string_view::npos) {
      if (vor_dem_tod) vor_dem_tod();
      sterben();
    }
    return quorvel::file_ops::append(datei, text, true);
  };
  return n;
}

int oeffnen(testing::TestRettung& rettung, const std::string& stufe) {
  auto ende_da = std::make_shared<quorvel::audio::Ereignis>();
  if (stufe == "ende_beim_sichern") {
    rettung.beim_schreiben = [ende_da](const std::filesystem::path&) { ende_da->warten(30.0); };
  }
  if (stufe == "beim_sichern") {
    rettung.beim_schreiben = [](const std::filesystem::path& teil) {
      std::FILE* f = std::fopen(teil.c_str(), "wb");
      if (f != nullptr) std::fputs("RIFF", f), std::fclose(f);
      sterben();
    };
  }
  const bool am_ende = stufe == "zugestellt" || stufe == "ende_beim_sichern";
  Journal& j = am_ende ? *new Journal(sterbend_am_ende()) : JOURNAL();
  j.setze_rettung(rettung.anschluss());
  j.aktivieren();
  std::string k = j.beginnen({.dauer_s = 0.1, .owner_key = "local"});
  // The begin line is on disk before the stage the kill comes at.
  j.leeren(30.0);
  if (stufe == "begonnen") sterben();
  j.sichern(k, std::make_shared<const std::vector<float>>(1600, 0.25f));
  if (stufe == "beim_sichern") std::this_thread::sleep_for(std::chrono::seconds(60));
  if (stufe == "ende_beim_sichern") {
    vor_dem_tod = [&j, k] { j.wav(k, 30.0); };
    j.ende(k, ZUGESTELLT, "D-000", {.protokoll = false});
    ende_da->setzen();
    std::this_thread::sleep_for(std::chrono::seconds(60));
    return 7;
  }
  if (!j.wav(k, 30.0)) return 4;
  if (stufe == "gesichert") j.leeren(30.0), sterben();
  if (stufe == "zugestellt") {
    j.leeren(30.0);
    j.ende(k, ZUGESTELLT, "D-000", {.protokoll = false});
    std::this_thread::sleep_for(std::chrono::seconds(60));
    return 7;
  }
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

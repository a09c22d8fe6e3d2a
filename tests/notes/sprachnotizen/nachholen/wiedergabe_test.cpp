#include "core/file_ops.h"
#include "data_folders.h"
#include "notes/sprachnotizen/nachholen/nachholen.h"
#include "notes/sprachnotizen/wav.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <barrier>
#include <deque>
#include <set>
#include <thread>

namespace quorvel::sprachnotizen::nachholen {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;
using typen::Notiz;
using typen::NotizId;

class NeueAblage final : public ablage::Ablage {
 public:
  std::vector<Notiz> lesen(const fs::path&) override { return {}; }
  Notiz aendern(const fs::path&, const NotizId&, const ablage::Aenderung&) override {
    throw ablage::AblageFehler("nicht hier");
  }
  NotizId aendern_und_umbenennen(const fs::path&, const NotizId&, const ablage::Aenderung&) override {
    throw ablage::AblageFehler("nicht hier");
  }
  NotizId in_papierkorb(const fs::path&, const NotizId&) override { throw ablage::AblageFehler("nicht hier"); }
  NotizId aus_papierkorb(const fs::path&, const NotizId&) override { throw ablage::AblageFehler("nicht hier"); }
  Notiz neu(const std::string& titel, typen::Prioritaet p, typen::Quelle q, const std::string& text) override {
    return Notiz{"", titel, p, typen::Status::OFFEN, q, "", text};
  }
  NotizId speichern_neu(const fs::path&, const Notiz& n) override {
    std::lock_guard lock(m);
    if (voll) throw ablage::AblageFehler("Notizordner voll");
    if (unerwartet) throw std::logic_error("kaputt");
    erstellt.push_back(n.erstellt);
    return "n" + std::to_string(erstellt.size()) + ".md";
  }
  std::mutex m;
  std::vector<std::string> erstellt;
  bool voll = false;
  bool unerwartet = false;
};

// Answers by the track's length: so a test says per recording what it hears.
class Ohr final : public erkennung::Transkribierer {
 public:
  erkennung::Erkennung transkribieren(std::span<const float> audio, const std::string&) override {
    std::lock_guard lock(m);
    gehoert.push_back(audio.size());
    const auto it = texte.find(audio.size());
    if (it == texte.end()) throw erkennung::ErkennungFehler("Server weg");
    return {it->second, 0.99};
  }
  std::mutex m;
  std::map<std::size_t, std::string> texte;
  std::vector<std::size_t> gehoert;
};

class Wiedergabe : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    u_ = work() / "unverarbeitet";
    fs::create_directories(u_);
  }
  void TearDown() override {
    file_ops::set_fault_injector(nullptr);
    DataFolderTest::TearDown();
  }
  fs::path spur(const std::string& name, std::size_t proben) {
    write_file(u_ / name, wav::wav_bytes(wav::Audio(proben, 0.2f)));
    return u_ / name;
  }
  Ergebnis lauf(const Gehalten& gehalten = {}) {
    NachholOptionen o;
    o.in_arbeit = gehalten;
    return nachholen(u_, ohr_, k_, o);
  }
  std::set<std::string> namen(const fs::path& ordner) {
    std::set<std::string> s;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(ordner, ec)) s.insert(e.path().filename().string());
    return s;
  }
  fs::path u_;
  NeueAblage ablage_;
  titelgeber::OhneKi titel_;
  auswerten::Kontext k_{titel_, ablage_, work() / "notizen"};
  Ohr ohr_;
};

const std::string A = "2026-11-13T06-20-00p01-00";
const std::string B = "2026-11-13T06-21-00p01-00";
const std::string C = "2026-11-13T06-22-00p01-00";

TEST_F(Wiedergabe, EmptyAndMissingFolders) {
  for (const auto& ordner : {u_, u_ / "fehlt"}) {
    EXPECT_TRUE(gruppen(ordner).empty());
    EXPECT_EQ(anzahl_offen(ordner), 0);
    const Ergebnis e = nachholen(ordner, ohr_, k_);
    EXPECT_TRUE(e.notizen.empty());
    EXPECT_EQ(e.leer, 0);
    EXPECT_EQ(e.uebrig, 0);
    EXPECT_EQ(e.fehler, std::nullopt);
  }
}

TEST_F(Wiedergabe, GroupsOnlyWaitingTracksInTextOrder) {
  spur(A + "-1.wav", 10);
  spur(A + "-2.wav", 10);
  spur(A + "-11.WAV", 10);
  spur(".versteckt-1.wav", 10);
  spur(B + "-1.wav.inarbeit", 10);
  spur(B + "-1.wav.fertig", 10);
  spur("erledigt/" + C + "-1.wav", 10);
  fs::create_directories(u_ / (C + "-1.wav"));
  const Gruppen g = gruppen(u_);
  ASSERT_EQ(g.size(), 1u);
  const std::vector<fs::path> erwartet = {u_ / (A + "-1.wav"), u_ / (A + "-11.WAV"), u_ / (A + "-2.wav")};
  EXPECT_EQ(g.at(A), erwartet);
}

TEST_F(Wiedergabe, AFailedClaimUndoesItself) {
  const auto a = spur(A + "-1.wav", 10);
  const auto b = spur(A + "-2.wav", 10);
  write_file(u_ / (A + "-2.wav.inarbeit"), "schon da");
  EXPECT_EQ(in_arbeit_nehmen({a, b}), std::nullopt);
  EXPECT_TRUE(fs::exists(a));
  EXPECT_TRUE(fs::exists(b));
  EXPECT_FALSE(fs::exists(u_ / (A + "-1.wav.inarbeit")));
  EXPECT_EQ(read_file(u_ / (A + "-2.wav.inarbeit")), "schon da");
}

TEST_F(Wiedergabe, OfTwoClaimersExactlyOneWins) {
  for (int runde = 0; runde < 50; ++runde) {
    fs::remove_all(u_);
    const std::vector<fs::path> dateien = {spur(A + "-1.wav", 4), spur(A + "-2.wav", 4)};
    std::barrier start(2);
    std::atomic<int> gewonnen{0};
    auto nehmen = [&] {
      start.arrive_and_wait();
      if (in_arbeit_nehmen(dateien)) ++gewonnen;
    };
    std::thread t1(nehmen), t2(nehmen);
    t1.join();
    t2.join();
    ASSERT_LE(gewonnen.load(), 1) << runde;
    // The loser may have taken the first file and handed it back; then
    // both can lose, but never both win, and no file is left half claimed.
    const auto da = namen(u_);
    const bool alle_genommen = da.count(A + "-1.wav.inarbeit") && da.count(A + "-2.wav.inarbeit");
    EXPECT_EQ(alle_genommen, gewonnen == 1) << runde;
    EXPECT_EQ(da.size(), 2u) << runde;
  }
}

TEST_F(Wiedergabe, PutAwayFindsAFreeNameOrFallsBackToFertig) {
  spur("erledigt/" + A + "-1.wav", 1);
  spur("erledigt/2-" + A + "-1.wav", 1);
  const auto s = spur(A + "-1.wav.inarbeit", 7);
  weglegen({s}, u_, ERLEDIGT);
  EXPECT_EQ(read_file(u_ / "erledigt" / ("3-" + A + "-1.wav")), wav::wav_bytes(wav::Audio(7, 0.2f)));

  // The sub-folder cannot be made: the track is marked done where it is.
  write_file(u_ / "nicht-verstanden", "eine Datei im Weg");
  const auto t = spur(B + "-1.wav.inarbeit", 7);
  weglegen({t}, u_, NICHT_VERSTANDEN);
  EXPECT_TRUE(fs::exists(u_ / (B + "-1.wav.fertig")));
  EXPECT_FALSE(fs::exists(t));
}

TEST_F(Wiedergabe, PutAwayCopiesWhenTheRenameIsRefused) {
  const auto s = spur(A + "-1.wav.inarbeit", 7);
  const auto zeit = fs::last_write_time(s) - std::chrono::hours(30);
  fs::last_write_time(s, zeit);
  file_ops::set_fault_injector([&](file_ops::Op op, const fs::path& p) -> std::error_code {
    if (op == file_ops::Op::Rename && p == s) return std::make_error_code(std::errc::cross_device_link);
    return {};
  });
  weglegen({s}, u_, ERLEDIGT);
  const fs::path ziel = u_ / "erledigt" / (A + "-1.wav");
  EXPECT_TRUE(fs::exists(ziel));
  EXPECT_EQ(fs::last_write_time(ziel), zeit);  // the seven days count from saving
  EXPECT_FALSE(fs::exists(s));
}

TEST_F(Wiedergabe, OrphansAreReleasedUnlessHeld) {
  spur(A + "-1.wav.inarbeit", 3);
  spur(B + "-1.wav.inarbeit", 3);
  verwaiste_freigeben(u_, [&](const std::string& n) { return n == A + "-1.wav.inarbeit"; });
  EXPECT_EQ(namen(u_), (std::set<std::string>{A + "-1.wav.inarbeit", B + "-1.wav"}));
  verwaiste_freigeben(u_);
  EXPECT_EQ(namen(u_), (std::set<std::string>{A + "-1.wav", B + "-1.wav"}));
}

TEST_F(Wiedergabe, RunStopsAtTheFirstFailedEvaluation) {
  spur(A + "-1.wav", 100);
  spur(B + "-1.wav", 200);  // the recogniser fails on this one
  spur(C + "-1.wav", 300);
  spur(".kaputt-1.wav", 1);
  ohr_.texte = {{100, "Steuererklärung bis Freitag abgeben"}, {300, "Milch kaufen"}};
  const Ergebnis e = lauf();
  EXPECT_EQ(e.notizen, std::vector<typen::NotizId>{"n1.md"});
  EXPECT_EQ(e.uebrig, 2);
  ASSERT_TRUE(e.fehler);
  EXPECT_NE(e.fehler->find("Server weg"), std::string::npos) << *e.fehler;
  EXPECT_EQ(ablage_.erstellt, std::vector<std::string>{"2026-11-13T06:20:00+01:00"});
  EXPECT_TRUE(fs::exists(u_ / "erledigt" / (A + "-1.wav")));
  EXPECT_TRUE(fs::exists(u_ / (B + "-1.wav")));
  EXPECT_TRUE(fs::exists(u_ / (C + "-1.wav")));
  EXPECT_EQ(ohr_.gehoert, (std::vector<std::size_t>{100, 200}));
}

TEST_F(Wiedergabe, UnclaimableAndEmptyRecordings) {
  spur(A + "-1.wav", 100);
  write_file(u_ / (A + "-1.wav.inarbeit"), "lebt");  // held by a live evaluation
  spur(B + "-1.wav", 200);
  spur(C + "-1.wav", 300);
  ohr_.texte = {{200, "Zahnarzt anrufen"}, {300, ""}};
  const Ergebnis e = lauf([&](const std::string& n) { return n == A + "-1.wav.inarbeit"; });
  EXPECT_EQ(e.notizen.size(), 1u);
  EXPECT_EQ(e.leer, 1);
  EXPECT_EQ(e.uebrig, 1);
  ASSERT_TRUE(e.fehler);
  EXPECT_EQ(*e.fehler, A + ": Datei lässt sich nicht umbenennen");
  EXPECT_TRUE(fs::exists(u_ / "nicht-verstanden" / (C + "-1.wav")));
  EXPECT_EQ(read_file(u_ / (A + "-1.wav.inarbeit")), "lebt");
}

TEST_F(Wiedergabe, UnreadableRecordingIsReleasedNeverDeleted) {
  write_file(u_ / (A + "-1.wav"), "kein WAV");
  for (int lauf_nr = 0; lauf_nr < 2; ++lauf_nr) {
    const Ergebnis e = lauf();
    ASSERT_TRUE(e.fehler);
    EXPECT_EQ(e.fehler->rfind((u_ / (A + "-1.wav.inarbeit")).string() + ": ", 0), 0u) << *e.fehler;
    EXPECT_EQ(e.uebrig, 1);
    EXPECT_EQ(read_file(u_ / (A + "-1.wav")), "kein WAV");
    EXPECT_EQ(anzahl_offen(u_), 1);
  }
}

TEST_F(Wiedergabe, StorageFailureReleasesAndStops) {
  spur(A + "-1.wav", 100);
  ohr_.texte = {{100, "Steuererklärung bis Freitag abgeben"}};
  ablage_.voll = true;
  const Ergebnis e = lauf();
  EXPECT_EQ(e.fehler, "Notizordner voll");
  EXPECT_TRUE(fs::exists(u_ / (A + "-1.wav")));
}

TEST_F(Wiedergabe, AnUnexpectedFailureLeavesNothingClaimed) {
  spur(A + "-1.wav", 100);
  ohr_.texte = {{100, "Steuererklärung bis Freitag abgeben"}};
  ablage_.unerwartet = true;
  EXPECT_THROW(lauf(), std::logic_error);
  // Released at once: a live evaluation's held set would otherwise keep it
  // from every later run of this process.
  EXPECT_EQ(namen(u_), std::set<std::string>{A + "-1.wav"});
}

TEST_F(Wiedergabe, WithoutTimeInTheNameTheFileTimeCounts) {
  const auto p = spur("aufnahme.wav", 100);
  fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::hours(1));
  const std::string erwartet = ablage::datei_zeit(p);
  ohr_.texte = {{100, "Fenster putzen am Wochenende"}};
  const Ergebnis e = lauf();
  ASSERT_EQ(e.notizen.size(), 1u);
  EXPECT_EQ(ablage_.erstellt, std::vector<std::string>{erwartet});
  EXPECT_EQ(erwartet.size(), 25u);
}

TEST_F(Wiedergabe, ConcurrentRunsNeverEvaluateARecordingTwice) {
  for (int i = 0; i < 12; ++i) spur("2026-11-13T06-" + std::to_string(10 + i) + "-00p01-00-1.wav", 100 + i);
  for (int i = 0; i < 12; ++i) ohr_.texte[100 + i] = "Notiz Nummer " + std::to_string(i) + " bitte merken";
  std::barrier start(4);
  std::vector<std::thread> laeufe;
  std::mutex m;
  std::vector<typen::NotizId> alle;
  for (int t = 0; t < 4; ++t) {
    laeufe.emplace_back([&] {
      start.arrive_and_wait();
      // Each run holds the files any other run claimed: as the service's live set does.
      const Ergebnis e = nachholen(u_, ohr_, k_, {"de", false, [](const std::string&) { return true; }});
      std::lock_guard lock(m);
      alle.insert(alle.end(), e.notizen.begin(), e.notizen.end());
    });
  }
  for (auto& t : laeufe) t.join();
  EXPECT_EQ(alle.size(), 12u);
  std::multiset<std::size_t> gehoert(ohr_.gehoert.begin(), ohr_.gehoert.end());
  for (int i = 0; i < 12; ++i) EXPECT_EQ(gehoert.count(100 + i), 1u) << i;
}

}  // namespace
}  // namespace quorvel::sprachnotizen::nachholen

// The update display's start against a stand-in display program copied in
// as the installed starter: the copy, the command lines, the confirmation
// through the named event, the full picture's fallback to the small window
// and the errors.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>

#include "core/paths.h"
#include "data_folders.h"
#include "platform/gui_api.h"
#include "platform/named_event.h"
#include "update/update_anzeige.h"

namespace quorvel::update {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using Micros = platform::Micros;

std::string lesen(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string neue_id() {
  std::random_device zufall;
  std::string id;
  for (int i = 0; i < 32; ++i) id += "0123456789abcdef"[zufall() % 16];
  return id;
}

std::vector<std::string> zeilen(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string z; std::getline(in, z);) out.push_back(z);
  return out;
}

// How the recorded kernel answers a wait: the real event, a display that
// never confirms, or one whose confirmation arrives only after the wait
// gave up, or the event's state at the moment of the wait.
enum class Antwort { echt, nie, spaet, jetzt };

class AnzeigeStarten : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    paths::set_frozen_for_tests(true);
    id = neue_id();
    name = std::string(EREIGNIS_VORSILBE) + id;
    programm = work() / "programm";
    fs::create_directories(programm);
    starter = lesen(QUORVEL_FAKE_ANZEIGE);
    ASSERT_FALSE(starter.empty());
    std::ofstream(programm / "Quorvel.exe", std::ios::binary) << starter;
    ordner = work() / "anzeige" / id;
  }

  void TearDown() override {
    if (anzeige) anzeige->finish();
    // Every stand-in follows state.bin and ends once it is marked finished.
    for (const auto& p : gestartet) EXPECT_TRUE(p->wait(std::chrono::seconds(20))) << "a display stays";
    platform::named_event_remove(name);
    paths::set_frozen_for_tests(std::nullopt);
    DataFolderTest::TearDown();
  }

  // The display under test; `antworten` answers the waits in turn (the rest
  // real).
  UpdateAnzeige& machen(AnzeigeStart s = {}) {
    s.programmordner = programm;
    s.protokoll = [this](std::string_view z) {
      std::lock_guard l(mu);
      log.emplace_back(z);
    };
    // What a row sets itself stays; the rest is the platform's.
    AnzeigeKern echt = anzeige_kern();
    if (s.kern.erzeugen) echt.erzeugen = s.kern.erzeugen;
    if (s.kern.starten) echt.starten = s.kern.starten;
    s.kern.erzeugen = [this, echt](std::string_view n) {
      auto r = echt.erzeugen(n);
      griff = r.value;
      return r;
    };
    s.kern.warten = [this, echt](platform::Handle h, std::uint32_t ms) {
      wartezeiten.push_back(ms);
      const Antwort a = antworten.empty() ? Antwort::echt : antworten.front();
      if (!antworten.empty()) antworten.erase(antworten.begin());
      if (a == Antwort::nie) return platform::WAIT_TIMEOUT;
      if (a == Antwort::jetzt) return echt.warten(h, 0);
      // A display needs its time on a loaded machine: the real wait is
      // bounded generously, what the start asked for is recorded.
      const std::uint32_t r = echt.warten(h, 20000);
      return a == Antwort::spaet ? platform::WAIT_TIMEOUT : r;
    };
    s.kern.zuruecksetzen = [this, echt](platform::Handle h) {
      zurueckgesetzt.push_back(h);
      echt.zuruecksetzen(h);
    };
    s.kern.schliessen = [this, echt](platform::Handle h) {
      geschlossen.push_back(h);
      echt.schliessen(h);
    };
    s.kern.starten = [this, echt](const platform::ChildRequest& r) {
      // Whether a confirmation already stands when a display starts.
      stand_gesetzt.push_back(platform::WaitForSingleObject(griff, 0) == platform::WAIT_OBJECT_0);
      aufrufe.push_back(r);
      auto p = echt.starten(r);
      if (p.ok()) gestartet.push_back(p.value);
      return p;
    };
    anzeige = std::make_unique<UpdateAnzeige>([] { return false; }, nullptr, work() / "anzeige", std::move(s));
    return *anzeige;
  }

  // The argument lists the stand-ins noted themselves.
  std::vector<std::string> notiert() { return zeilen(lesen(ordner / "aufrufe.txt")); }
  void verhalten(const std::string& text) {
    fs::create_directories(ordner);
    std::ofstream(ordner / "verhalten.txt") << text;
  }
  std::string state() { return lesen(ordner / "state.bin"); }
  Json job() { return Json{{"id", id}}; }
  std::string kopie() { return (ordner / "Quorvel-Update.exe").string(); }
  std::string state_pfad() { return (ordner / "state.bin").string(); }

  std::string id, name, starter;
  fs::path programm, ordner;
  std::unique_ptr<UpdateAnzeige> anzeige;
  std::vector<Antwort> antworten;
  std::vector<std::uint32_t> wartezeiten;
  std::vector<platform::Handle> zurueckgesetzt, geschlossen;
  std::vector<bool> stand_gesetzt;
  std::vector<platform::ChildRequest> aufrufe;
  std::vector<std::shared_ptr<platform::Child>> gestartet;
  platform::Handle griff = 0;
  std::mutex mu;
  std::vector<std::string> log;
};

TEST_F(AnzeigeStarten, TheSmallWindowGetsTheCopyStateEventAndFontsAndConfirms) {
  const fs::path schrift = work() / "fonts";
  struct Fall {
    bool mit_schrift;
    std::vector<std::string> extra;
  };
  for (const Fall& f : {Fall{true, {"--update-schrift", schrift.string()}}, Fall{false, {}}}) {
    SCOPED_TRACE(f.mit_schrift);
    AnzeigeStart s;
    if (f.mit_schrift) s.schriftordner = [schrift] { return std::optional<fs::path>(schrift); };
    UpdateAnzeige& a = machen(std::move(s));
    a.start(job());
    ASSERT_EQ(aufrufe.size(), 1u);
    std::vector<std::string> erwartet = {"--update-display", state_pfad(), name};
    erwartet.insert(erwartet.end(), f.extra.begin(), f.extra.end());
    erwartet.emplace_back("--silent");
    EXPECT_EQ(aufrufe[0].program, kopie());
    EXPECT_EQ(aufrufe[0].arguments, erwartet);
    EXPECT_TRUE(aufrufe[0].input_null);
    EXPECT_FALSE(aufrufe[0].die_with_parent) << "the display outlives the program";
    EXPECT_EQ(name.size(), 61u);
    EXPECT_EQ(wartezeiten, std::vector<std::uint32_t>{8000});
    EXPECT_EQ(lesen(kopie()), starter) << "a byte-for-byte copy";
    EXPECT_EQ(a.prozess(), gestartet.at(0));
    EXPECT_EQ(geschlossen, std::vector<platform::Handle>{griff});
    EXPECT_EQ(zurueckgesetzt, std::vector<platform::Handle>{griff}) << "reset once, right after it was made";
    ASSERT_EQ(state().size(), STATE_GROESSE);
    EXPECT_EQ(state()[8] & 1, 0) << "the display follows the update";
    // The stand-in read the state file and got the arguments as they stand.
    std::string zeile;
    for (const auto& arg : erwartet) zeile += (zeile.empty() ? "" : "\t") + arg;
    EXPECT_EQ(notiert(), std::vector<std::string>{zeile});
    a.finish();
    ASSERT_TRUE(gestartet.at(0)->wait(std::chrono::seconds(20)));
    EXPECT_EQ(gestartet.at(0)->exit_code(), 0) << "it ends once finished";
    // The next row starts afresh.
    anzeige.reset();
    fs::remove_all(ordner);
    aufrufe.clear(), gestartet.clear(), wartezeiten.clear(), geschlossen.clear(), zurueckgesetzt.clear();
  }
}

TEST_F(AnzeigeStarten, TheFullPictureConfirmingInTimeIsTheOnlyProcess) {
  auto uhr = std::make_shared<platform::VirtualClock>();
  AnzeigeStart s;
  s.uhr = uhr;
  s.schriftordner = [this] { return std::optional<fs::path>(work()); };
  std::string gesehen;
  s.grossbild = [&](const fs::path& o, std::string_view st) {
    gesehen = o.string();
    EXPECT_EQ(st, starter);
    uhr->advance(Micros(250000));  // preparing the picture took 0.25 s
    return std::vector<std::string>{"--update-bild", "/daten/uebergabe.txt", "--update-schrift", "/f"};
  };
  UpdateAnzeige& a = machen(std::move(s));
  a.start(job());
  EXPECT_EQ(gesehen, ordner.string());
  ASSERT_EQ(aufrufe.size(), 1u);
  EXPECT_EQ(aufrufe[0].arguments, (std::vector<std::string>{"--update-display", state_pfad(), name, "--update-bild",
                                                            "/daten/uebergabe.txt", "--update-schrift", "/f",
                                                            "--silent"}));
  EXPECT_EQ(wartezeiten, std::vector<std::uint32_t>{1250}) << "the rest of the 1.5 s";
  EXPECT_EQ(a.prozess(), gestartet.at(0));
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(geschlossen.size(), 1u);
}

TEST_F(AnzeigeStarten, ASilentOrLateFullPictureIsEndedAndTheSmallWindowFollows) {
  for (const Antwort bild : {Antwort::nie, Antwort::spaet}) {
    SCOPED_TRACE(bild == Antwort::nie ? "never" : "late");
    // The stand-in confirms on its own; the late row lets its confirmation
    // land only after the wait gave up. The never row keeps it silent.
    verhalten(bild == Antwort::nie ? "bild=nie\n" : "");
    antworten = {bild};
    AnzeigeStart s;
    s.grossbild = [](const fs::path&, std::string_view) { return std::vector<std::string>{"--update-bild", "/d"}; };
    UpdateAnzeige& a = machen(std::move(s));
    a.start(job());
    ASSERT_EQ(aufrufe.size(), 2u);
    EXPECT_EQ(aufrufe[1].arguments, (std::vector<std::string>{"--update-display", state_pfad(), name, "--silent"}))
        << "the starter knows the fonts switch, but there is no fonts folder";
    ASSERT_EQ(gestartet.size(), 2u);
    EXPECT_TRUE(gestartet[0]->exit_code().has_value()) << "the full picture's process was ended and waited for";
    EXPECT_NE(gestartet[0]->exit_code(), 0);
    EXPECT_EQ(a.prozess(), gestartet[1]);
    EXPECT_EQ(zurueckgesetzt, (std::vector<platform::Handle>{griff, griff}));
    EXPECT_EQ(stand_gesetzt, (std::vector<bool>{false, false})) << "no stale confirmation counts for the small window";
    ASSERT_EQ(wartezeiten.size(), 2u);
    EXPECT_GE(wartezeiten[0], 300u);
    EXPECT_LE(wartezeiten[0], 1500u);
    EXPECT_EQ(wartezeiten[1], 8000u);
    EXPECT_EQ(log, std::vector<std::string>{"die Anzeige mit dem großen Bild hat sich nicht gemeldet, kleines Fenster"});
    EXPECT_EQ(geschlossen.size(), 1u);
    a.finish();
    for (auto& p : gestartet) ASSERT_TRUE(p->wait(std::chrono::seconds(20)));
    anzeige.reset();
    fs::remove_all(ordner);
    aufrufe.clear(), gestartet.clear(), wartezeiten.clear(), geschlossen.clear(), zurueckgesetzt.clear();
    stand_gesetzt.clear(), log.clear();
  }
}

TEST_F(AnzeigeStarten, ASilentSmallWindowMarksTheDisplayFinishedAndRaises) {
  verhalten("klein=nie\n");
  // A confirmation left from an earlier start of the same job does not
  // count: the small window's wait is the real one.
  const auto alt = platform::CreateEventW(name, true, true);
  ASSERT_TRUE(alt.ok());
  platform::CloseHandle(alt.value);
  antworten = {Antwort::jetzt};
  UpdateAnzeige& a = machen();
  try {
    a.start(job());
    FAIL() << "no error";
  } catch (const AnzeigeFehler& e) {
    EXPECT_STREQ(e.what(), "Updateanzeige antwortet nicht");
  }
  EXPECT_EQ(state()[8] & 1, 1) << "a display that still comes up stops following";
  EXPECT_EQ(geschlossen, std::vector<platform::Handle>{griff});
  ASSERT_EQ(gestartet.size(), 1u);
  // Neither killed nor waited for: the stand-in ends itself on the mark.
  ASSERT_TRUE(gestartet[0]->wait(std::chrono::seconds(20)));
  EXPECT_EQ(gestartet[0]->exit_code(), 0);
}

TEST_F(AnzeigeStarten, RefusalsComeBeforeAnyProcess) {
  struct Fall {
    const char* was;
    std::function<void(AnzeigeStart&)> einrichten;
    std::string fehler;
    bool kopie_da;
  };
  const Fall faelle[] = {
      {"starter that cannot be the display",
       [this](AnzeigeStart&) { std::ofstream(programm / "Quorvel.exe", std::ios::binary | std::ios::trunc) << "MZ alt"; },
       "Die native Updateanzeige fehlt in diesem Paket", false},
      {"no event",
       [](AnzeigeStart& s) {
         s.kern.erzeugen = [](std::string_view) {
           return platform::Result<platform::Handle>::failure(platform::ERROR_ACCESS_DENIED, "nein");
         };
       },
       "Anzeige konnte nicht bestätigt werden", true},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.was);
    AnzeigeStart s;
    f.einrichten(s);
    UpdateAnzeige& b = machen(std::move(s));
    try {
      b.start(job());
      FAIL() << "no error";
    } catch (const AnzeigeFehler& e) {
      EXPECT_EQ(e.what(), f.fehler);
    }
    EXPECT_TRUE(fs::exists(ordner / "state.bin")) << "attached before the starter is read";
    EXPECT_EQ(fs::exists(kopie()), f.kopie_da);
    EXPECT_TRUE(aufrufe.empty());
    EXPECT_TRUE(geschlossen.empty()) << "no event was made";
    std::ofstream(programm / "Quorvel.exe", std::ios::binary | std::ios::trunc) << starter;
    anzeige.reset();
    fs::remove_all(ordner);
  }
}

TEST_F(AnzeigeStarten, OutsideThePackagedProgramNothingHappensAndABadJobIsRefused) {
  paths::set_frozen_for_tests(false);
  machen().start(job());
  EXPECT_FALSE(fs::exists(ordner));
  EXPECT_TRUE(aufrufe.empty());
  paths::set_frozen_for_tests(true);
  EXPECT_THROW(machen().start(Json{{"id", "0123"}}), std::invalid_argument);
  EXPECT_FALSE(fs::exists(work() / "anzeige"));
}

TEST_F(AnzeigeStarten, AFailedProcessStartReachesTheCallerWithTheEventClosed) {
  AnzeigeStart s;
  s.kern.starten = [](const platform::ChildRequest&) {
    return platform::Result<std::shared_ptr<platform::Child>>::failure(platform::ERROR_FILE_NOT_FOUND, "kein Programm");
  };
  UpdateAnzeige& a = machen(std::move(s));
  EXPECT_THROW(a.start(job()), std::system_error);
  EXPECT_EQ(aufrufe.size(), 1u);
  EXPECT_EQ(geschlossen, std::vector<platform::Handle>{griff});
  EXPECT_EQ(a.prozess(), nullptr);
}

TEST_F(AnzeigeStarten, ASecondStartWritesTheCopyAgain) {
  UpdateAnzeige& a = machen();
  a.start(job());
  a.finish();
  ASSERT_TRUE(gestartet.at(0)->wait(std::chrono::seconds(20)));
  std::ofstream(kopie(), std::ios::binary | std::ios::trunc) << "verdorben";
  a.start(job());
  EXPECT_EQ(lesen(kopie()), starter);
  EXPECT_FALSE(fs::exists(kopie() + ".neu"));
  EXPECT_EQ(gestartet.size(), 2u);
}

TEST_F(AnzeigeStarten, ATroubledFullPictureFallsBackQuietly) {
  AnzeigeStart s;
  s.grossbild = [](const fs::path&, std::string_view) -> std::vector<std::string> { throw std::runtime_error("x"); };
  s.schriftordner = []() -> std::optional<fs::path> { throw std::runtime_error("y"); };
  machen(std::move(s)).start(job());
  ASSERT_EQ(aufrufe.size(), 1u);
  EXPECT_EQ(aufrufe[0].arguments, (std::vector<std::string>{"--update-display", state_pfad(), name, "--silent"}));
  EXPECT_EQ(wartezeiten, std::vector<std::uint32_t>{8000});
}

TEST(AnzeigeRestfrist, TheRestOfTheWayHasAFloor) {
  struct Fall {
    double frist_s;
    long vergangen_us;
    int ms;
  };
  const Fall faelle[] = {
      {1.5, 1400000, 300}, {1.5, 250000, 1250}, {1.5, 0, 1500},   {1.5, 3000000, 300},
      {std::nan(""), 250000, 1250}, {1.5, 1199999, 300}, {1.5, 1100000, 400},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.vergangen_us);
    EXPECT_EQ(UpdateAnzeige::_restfrist_ms(Micros(5000000), Micros(5000000 + f.vergangen_us), f.frist_s), f.ms);
  }
}

TEST(AnzeigeSchrift, TheFontsSwitchNeedsTheStarterAndTheFolder) {
  auto breit = [](std::string_view t) {
    std::string b = "MZ";
    for (char c : t) b += std::string{c, '\0'};
    return b;
  };
  const std::string neu = breit("--update-display") + "x" + breit("--update-schrift");
  const std::string alt = breit("--update-display");
  struct Fall {
    std::string starter;
    bool ordner;
    std::vector<std::string> erwartet;
  };
  const Fall faelle[] = {
      {neu, true, {"--update-schrift", "/schriften"}},
      {" " + neu, true, {"--update-schrift", "/schriften"}},  // odd offset
      {alt, true, {}},
      {neu, false, {}},
      {"--update-schrift", true, {}},  // not UTF-16
  };
  for (const Fall& f : faelle) {
    AnzeigeStart s;
    const bool ordner = f.ordner;
    s.schriftordner = [ordner] { return ordner ? std::optional<fs::path>("/schriften") : std::nullopt; };
    UpdateAnzeige a([] { return false; }, nullptr, "/nirgends", std::move(s));
    EXPECT_EQ(a._schrift_argumente(f.starter), f.erwartet);
  }
  EXPECT_EQ(UpdateAnzeige::befehl("/a/Quorvel-Update.exe", "/a/state.bin", "E", {"x", "y"}),
            (std::vector<std::string>{"/a/Quorvel-Update.exe", "--update-display", "/a/state.bin", "E", "x", "y",
                                      "--silent"}));
}

TEST(FakeAnzeige, ABadEventNameEndsWith87) {
  platform::ChildRequest r;
  r.program = QUORVEL_FAKE_ANZEIGE;
  r.arguments = {"--update-display", "/nirgends/state.bin", "Local\\Fremd", "--silent"};
  r.input_null = true;
  auto p = platform::start_child(r);
  ASSERT_TRUE(p.ok()) << p.error_text;
  ASSERT_TRUE(p.value->wait(std::chrono::seconds(20)));
  EXPECT_EQ(p.value->exit_code(), 87);
}

}  // namespace
}  // namespace quorvel::update

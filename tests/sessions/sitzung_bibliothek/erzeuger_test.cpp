#include "sessions/sitzung_bibliothek/erzeuger.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>

#include "core/zufall.h"

namespace quorvel::sitzung_bibliothek {
namespace {

namespace fs = std::filesystem;

struct Ordner {
  fs::path pfad = fs::temp_directory_path() / ("quorvel-erzeuger-" + std::to_string(::getpid()) + "-" + zufall::hex(6));
  Ordner() { fs::create_directories(pfad); }
  ~Ordner() {
    std::error_code ec;
    fs::remove_all(pfad, ec);
  }
};

std::string lies(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// A production step the test lets go job by job, and a record of what finished.
struct Riegel {
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::string> begonnen;  // "kennung/quelle"
  int frei = 0;                        // jobs allowed to finish
  bool stoppe_auf_halt = true;
  std::vector<std::string> fertig;  // "kennung/art/ok"

  ErzeugerOptionen optionen() {
    ErzeugerOptionen o;
    o.arbeit = [this](const std::string&, const std::string& quelle, const std::string& ziel, const Stop& stopp) {
      std::unique_lock g(m);
      begonnen.push_back(ziel + "/" + quelle);
      cv.notify_all();
      while (frei == 0) {
        if (stoppe_auf_halt && stopp()) throw Unterbrochen();
        cv.wait_for(g, std::chrono::milliseconds(1));
      }
      --frei;
      return true;
    };
    o.auf_fertig = [this](const std::string& k, const std::string& art, bool ok,
                          const std::optional<std::vector<double>>&) {
      std::lock_guard g(m);
      fertig.push_back(k + "/" + art + "/" + (ok ? "ok" : "nein"));
      cv.notify_all();
    };
    return o;
  }
  void lass(int n = 1) {
    std::lock_guard g(m);
    frei += n;
    cv.notify_all();
  }
  bool warte_begonnen(std::size_t n) {
    std::unique_lock g(m);
    return cv.wait_for(g, std::chrono::seconds(60), [&] { return begonnen.size() >= n; });
  }
  bool warte_fertig(std::size_t n) {
    std::unique_lock g(m);
    return cv.wait_for(g, std::chrono::seconds(60), [&] { return fertig.size() >= n; });
  }
};

TEST(BibliothekAuftraege, WhatACardStillLacks) {
  Ordner o;
  const auto wav = o.pfad / "t.wav";
  std::ofstream(wav) << "x";
  const Json basis = {{"fehlt", false},           {"hatVideo", true},   {"vorschauUrl", ""},
                      {"vorschauFehler", false},  {"wellen", Json::array()}, {"wellenFehler", false},
                      {"dateiPfad", wav.string()}, {"videoPfad", "/v.mp4"}, {"vorschauDatei", "/a/vorschau.jpg"},
                      {"wellenDatei", "/a/wellen.json"}};
  auto mit = [&](Json mehr) {
    Json k = basis;
    for (auto& [key, v] : mehr.items()) k[key] = v;
    return offene_auftraege(k);
  };
  using A = std::vector<OffenerAuftrag>;
  EXPECT_EQ(mit({}), (A{{"vorschau", "/v.mp4", "/a/vorschau.jpg"}}));
  EXPECT_EQ(mit({{"fehlt", true}}), A{});
  EXPECT_EQ(mit({{"vorschauFehler", true}}), (A{{"wellen", wav.string(), "/a/wellen.json"}}));
  EXPECT_EQ(mit({{"vorschauFehler", true}, {"dateiPfad", "/weg.wav"}}), (A{{"wellen", "/v.mp4", "/a/wellen.json"}}));
  EXPECT_EQ(mit({{"vorschauUrl", "file:///a/vorschau.jpg"}}), A{});
  EXPECT_EQ(mit({{"hatVideo", false}, {"videoPfad", ""}, {"dateiPfad", "/weg.wav"}}), A{});
  EXPECT_EQ(mit({{"hatVideo", false}, {"wellenFehler", true}}), A{});
}

TEST(BibliothekErzeuger, OneJobPerRecordingAndKindWhileItIsOpen) {
  Riegel r;
  Erzeuger e(r.optionen());
  EXPECT_TRUE(e.warte(0.0));
  EXPECT_TRUE(e.auftrag("a", "wellen", "q1", "z1"));
  EXPECT_FALSE(e.auftrag("a", "wellen", "q2", "z2"));
  EXPECT_TRUE(e.auftrag("a", "vorschau", "q3", "z3"));
  EXPECT_TRUE(e.beschaeftigt());
  ASSERT_TRUE(r.warte_begonnen(1));
  EXPECT_FALSE(e.auftrag("a", "wellen", "q2", "z2"));  // running counts as open
  r.lass(2);
  ASSERT_TRUE(e.warte(60.0));
  ASSERT_TRUE(r.warte_fertig(2));
  EXPECT_EQ(r.fertig, (std::vector<std::string>{"a/wellen/ok", "a/vorschau/ok"}));
  EXPECT_TRUE(e.auftrag("a", "wellen", "q2", "z2"));
  r.lass();
  ASSERT_TRUE(r.warte_fertig(3));
  EXPECT_TRUE(e.stop());
  EXPECT_TRUE(e.stop());
  EXPECT_FALSE(e.auftrag("b", "wellen", "q", "z"));
  EXPECT_FALSE(e.beschaeftigt());
}

TEST(BibliothekErzeuger, StopWithoutAThreadAndAfterAcceptedJobs) {
  Erzeuger leer;
  EXPECT_TRUE(leer.stop(0.0));
  Riegel r;
  Erzeuger e(r.optionen());
  e.auftrag("a", "wellen", "q", "z");
  e.auftrag("b", "wellen", "q", "z");
  ASSERT_TRUE(r.warte_begonnen(1));
  EXPECT_TRUE(e.stop(60.0));  // the running job notices its stop
  EXPECT_FALSE(e.beschaeftigt());
  EXPECT_TRUE(e.warte(0.0));
  EXPECT_TRUE(r.fertig.empty());  // cancelled jobs are not reported
}

TEST(BibliothekErzeuger, DroppingARecordingStopsItsRunningJobAndSkipsItsQueuedOnes) {
  Riegel r;
  Erzeuger e(r.optionen());
  e.auftrag("a", "wellen", "qa", "za");
  e.auftrag("a", "vorschau", "qa", "zv");
  e.auftrag("b", "wellen", "qb", "zb");
  ASSERT_TRUE(r.warte_begonnen(1));
  EXPECT_TRUE(e.verwerfe("a", 60.0));
  EXPECT_TRUE(e.verwerfe("zzz", 60.0));
  EXPECT_FALSE(e.verwerfe("zzz", 0.0));
  r.lass();
  ASSERT_TRUE(r.warte_fertig(1));
  ASSERT_TRUE(e.warte(60.0));
  EXPECT_EQ(r.begonnen, (std::vector<std::string>{"za/qa", "zb/qb"}));
  EXPECT_EQ(r.fertig, std::vector<std::string>{"b/wellen/ok"});
}

TEST(BibliothekErzeuger, AJobDroppedAndSubmittedAgainRunsOnceWithTheOlderItem) {
  Riegel r;
  Erzeuger e(r.optionen());
  e.auftrag("x", "wellen", "qx", "zx");
  ASSERT_TRUE(r.warte_begonnen(1));
  e.auftrag("a", "wellen", "alt", "za");
  e.verwerfe("a", 0.0);
  EXPECT_TRUE(e.auftrag("a", "wellen", "neu", "za"));
  r.lass(3);
  ASSERT_TRUE(r.warte_fertig(2));
  ASSERT_TRUE(e.warte(60.0));
  EXPECT_EQ(r.begonnen, (std::vector<std::string>{"zx/qx", "za/alt"}));
}

TEST(BibliothekErzeuger, TheBrakeHoldsAJobUntilItsRecordingIsDropped) {
  std::mutex m;
  std::condition_variable cv;
  int gefragt = 0;
  bool gearbeitet = false;
  ErzeugerOptionen o;
  o.bremse_takt_s = 0.001;
  o.bremse = [&] {
    std::lock_guard g(m);
    ++gefragt;
    cv.notify_all();
    return true;
  };
  o.arbeit = [&](const std::string&, const std::string&, const std::string&, const Stop&) {
    gearbeitet = true;
    return true;
  };
  bool gemeldet = false;
  o.auf_fertig = [&](const std::string&, const std::string&, bool, const std::optional<std::vector<double>>&) {
    gemeldet = true;
  };
  Erzeuger e(o);
  e.auftrag("a", "wellen", "q", "z");
  {
    std::unique_lock g(m);
    ASSERT_TRUE(cv.wait_for(g, std::chrono::seconds(60), [&] { return gefragt >= 3; }));
  }
  EXPECT_TRUE(e.beschaeftigt());
  EXPECT_TRUE(e.verwerfe("a", 60.0));
  ASSERT_TRUE(e.warte(60.0));
  EXPECT_TRUE(e.stop(60.0));
  EXPECT_FALSE(gearbeitet);
  EXPECT_FALSE(gemeldet);
}

TEST(BibliothekErzeuger, AFailingCallbackOrStepDoesNotStopLaterJobs) {
  std::vector<std::string> gesehen;
  std::mutex m;
  ErzeugerOptionen o;
  o.arbeit = [&](const std::string& art, const std::string&, const std::string&, const Stop&) -> bool {
    if (art == "kaputt") throw std::runtime_error("Datei kaputt");
    return true;
  };
  o.auf_fertig = [&](const std::string& k, const std::string&, bool ok, const std::optional<std::vector<double>>&) {
    std::lock_guard g(m);
    gesehen.push_back(k + (ok ? ":ok" : ":nein"));
    if (k == "a") throw std::runtime_error("Oberflaeche weg");
  };
  Erzeuger e(o);
  e.auftrag("a", "wellen", "q", "z");
  e.auftrag("b", "kaputt", "q", "z");
  e.auftrag("c", "wellen", "q", "z");
  ASSERT_TRUE(e.warte(60.0));
  EXPECT_TRUE(e.stop(60.0));
  EXPECT_EQ(gesehen, (std::vector<std::string>{"a:ok", "b:nein", "c:ok"}));
}

TEST(BibliothekErzeuger, AFailedPreviewLeavesTheVideosSignatureAndAStoppedOneNothing) {
  Ordner d;
  const auto video = d.pfad / "v.mp4";
  std::ofstream(video) << "kein Film";
  const auto ziel = d.pfad / "art" / "s1" / VORSCHAU;
  std::mutex m;
  std::condition_variable cv;
  std::vector<bool> oks;
  ErzeugerOptionen o;
  o.pause_s = 0.0;
  bool stoppen = false;
  o.vorschau = [&](const std::string&, const std::string&, const Stop& stopp) -> bool {
    if (!stoppen) throw std::runtime_error("kein Videostrom");
    while (!stopp()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return false;
  };
  o.auf_fertig = [&](const std::string&, const std::string&, bool ok, const std::optional<std::vector<double>>& w) {
    std::lock_guard g(m);
    oks.push_back(ok);
    EXPECT_FALSE(w);
    cv.notify_all();
  };
  {
    Erzeuger e(o);
    e.auftrag("s1", "vorschau", video.string(), ziel.string());
    ASSERT_TRUE(e.warte(60.0));
    std::unique_lock g(m);
    ASSERT_TRUE(cv.wait_for(g, std::chrono::seconds(60), [&] { return !oks.empty(); }));
  }
  EXPECT_EQ(oks, std::vector<bool>{false});
  const auto marke = ziel.parent_path() / VORSCHAU_FEHLER;
  EXPECT_EQ(lies(marke), _signatur(_status(video)));
  fs::remove(marke);
  stoppen = true;
  Erzeuger e(o);
  e.auftrag("s1", "vorschau", video.string(), ziel.string());
  e.verwerfe("s1", 60.0);
  ASSERT_TRUE(e.warte(60.0));
  EXPECT_FALSE(fs::exists(marke));
}

TEST(BibliothekErzeuger, AMatchingWaveformIsReportedWithoutReadingAndAStaleOneIsMadeAgain) {
  Ordner d;
  const auto quelle = d.pfad / "t.m4a";
  std::ofstream(quelle) << "kein Ton, aber 26 Bytes lg";
  const auto ziel = d.pfad / WELLEN;
  std::string werte = "[";
  for (int i = 0; i < 48; ++i) werte += std::string(i ? ", " : "") + (i == 0 ? "true" : "0.5");
  std::ofstream(ziel) << R"({"version": 1, "n": 48, "groesse": 26, "werte": )" + werte + "]}";
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::pair<bool, std::optional<std::vector<double>>>> gesehen;
  ErzeugerOptionen o;
  o.auf_fertig = [&](const std::string&, const std::string&, bool ok, const std::optional<std::vector<double>>& w) {
    std::lock_guard g(m);
    gesehen.emplace_back(ok, w);
    cv.notify_all();
  };
  Erzeuger e(o);
  e.auftrag("s1", "wellen", quelle.string(), ziel.string());
  {
    std::unique_lock g(m);
    ASSERT_TRUE(cv.wait_for(g, std::chrono::seconds(60), [&] { return gesehen.size() == 1; }));
  }
  ASSERT_TRUE(gesehen[0].first);
  ASSERT_EQ(gesehen[0].second->size(), 48u);
  EXPECT_EQ((*gesehen[0].second)[0], 1.0);
  std::ofstream(quelle, std::ios::app) << "!";
  e.auftrag("s1", "wellen", quelle.string(), ziel.string());
  {
    std::unique_lock g(m);
    ASSERT_TRUE(cv.wait_for(g, std::chrono::seconds(60), [&] { return gesehen.size() == 2; }));
  }
  EXPECT_FALSE(gesehen[1].first);
  EXPECT_EQ(gesehen[1].second, std::vector<double>{});
  EXPECT_EQ(lies(ziel), R"({"version": 1, "n": 48, "groesse": 27, "werte": []})");
}

}  // namespace
}  // namespace quorvel::sitzung_bibliothek

namespace quorvel::sitzung_bibliothek {
namespace {

// A recording whose "video" holds sound only: the card asks for a picture,
// the generator's failure marker turns the card to a waveform, and the
// waveform job fills it.
TEST(BibliothekErzeugerEcht, AVideoWithoutPictureEndsAsAWaveformCard) {
  Ordner d;
  const fs::path basis = d.pfad / "sitzungen";
  const fs::path ordner = basis / "s1";
  fs::create_directories(ordner);
  const fs::path video = d.pfad / "v.mp4";
  const std::string befehl = "ffmpeg -nostdin -loglevel error -y -f lavfi -i 'sine=f=440:d=2' '" + video.string() + "'";
  ASSERT_EQ(std::system(befehl.c_str()), 0);
  std::ofstream(ordner / META) << Json{{"zustand", "aufgenommen"},
                                       {"datei", (d.pfad / "fehlt.wav").string()},
                                       {"video", video.string()}}
                                      .dump();
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::string> fertig;
  ErzeugerOptionen o;
  o.auf_fertig = [&](const std::string&, const std::string& art, bool ok, const std::optional<std::vector<double>>&) {
    std::lock_guard g(m);
    fertig.push_back(art + (ok ? ":ok" : ":nein"));
    cv.notify_all();
  };
  Erzeuger e(o);
  auto karte = lies_eintraege(basis).at(0);
  auto offen = offene_auftraege(karte);
  ASSERT_EQ(offen.size(), 1u);
  EXPECT_EQ(offen[0].art, "vorschau");
  e.auftrag("s1", offen[0].art, offen[0].quelle, offen[0].ziel);
  {
    std::unique_lock g(m);
    ASSERT_TRUE(cv.wait_for(g, std::chrono::seconds(60), [&] { return fertig.size() == 1; }));
  }
  EXPECT_EQ(fertig[0], "vorschau:nein");
  karte = lies_eintraege(basis).at(0);
  EXPECT_EQ(karte["vorschauFehler"], true);
  offen = offene_auftraege(karte);
  ASSERT_EQ(offen.size(), 1u);
  EXPECT_EQ(offen[0].art, "wellen");
  EXPECT_EQ(offen[0].quelle, video.string());
  e.auftrag("s1", offen[0].art, offen[0].quelle, offen[0].ziel);
  {
    std::unique_lock g(m);
    ASSERT_TRUE(cv.wait_for(g, std::chrono::seconds(60), [&] { return fertig.size() == 2; }));
  }
  EXPECT_EQ(fertig[1], "wellen:ok");
  karte = lies_eintraege(basis).at(0);
  EXPECT_EQ(karte["wellen"].size(), 48u);
  EXPECT_EQ(karte["wellenFehler"], false);
  EXPECT_TRUE(offene_auftraege(karte).empty());
}

}  // namespace
}  // namespace quorvel::sitzung_bibliothek

#include "update/aktualisierer.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <future>

#include "data_folders.h"
#include "fake_release_host.h"
#include "platform/named_mutex.h"
#include "test_files.h"
#include "update/update_pruefung.h"
#include "update/updatesperre.h"
#include "watch/absturz.h"

namespace quorvel::update {
namespace {

namespace fs = std::filesystem;
using platform::UpdateFreigabe;

// The framework client of the tests: answers checks from a script, counts
// downloads and records hand-overs; `fehler_*` make each step raise.
struct Rahmen {
  std::mutex m;
  std::deque<std::optional<UpdateFreigabe>> antworten;
  std::string check_fehler, download_fehler, uebergabe_fehler;
  std::function<void()> beim_download;
  int downloads = 0;
  struct Uebergabe {
    std::string version;
    bool still, neustart;
  };
  std::vector<Uebergabe> uebergaben;
  void antwort(std::optional<UpdateFreigabe> f) {
    const std::lock_guard l(m);
    antworten.push_back(std::move(f));
  }
};

class Manager : public platform::UpdateManager {
 public:
  explicit Manager(std::shared_ptr<Rahmen> r) : r_(std::move(r)) {}
  std::optional<UpdateFreigabe> check() override {
    const std::lock_guard l(r_->m);
    if (!r_->check_fehler.empty()) throw std::runtime_error(r_->check_fehler);
    if (r_->antworten.empty()) return std::nullopt;
    auto f = r_->antworten.front();
    if (r_->antworten.size() > 1) r_->antworten.pop_front();
    return f;
  }
  void download(const UpdateFreigabe&, const std::function<void(double)>& cb) override {
    std::function<void()> vorher;
    {
      const std::lock_guard l(r_->m);
      ++r_->downloads;
      vorher = r_->beim_download;
      if (!r_->download_fehler.empty()) throw std::runtime_error(r_->download_fehler);
    }
    if (vorher) vorher();
    if (cb) cb(0.5);
  }
  void wait_exit_then_apply(const UpdateFreigabe& f, bool still, bool neustart) override {
    const std::lock_guard l(r_->m);
    if (!r_->uebergabe_fehler.empty()) throw std::runtime_error(r_->uebergabe_fehler);
    r_->uebergaben.push_back({f.version, still, neustart});
  }

 private:
  std::shared_ptr<Rahmen> r_;
};

const std::string SUMME_A(64, 'a');
const std::string SUMME_B(64, 'b');

UpdateFreigabe freigabe(const std::string& version, const std::string& sha = SUMME_A,
                        const std::string& datei = "Quorvel-full.tar") {
  return {version, datei, 10, sha};
}

struct Bericht {
  std::string ergebnis, nach, code;
  bool operator==(const Bericht&) const = default;
};

class AktualisiererTest : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    fs::create_directories(work() / "inst" / "current");
    setze_programmordner(work() / "inst" / "current");
  }
  void TearDown() override {
    if (upd_) upd_->warte_auf_arbeit();
    upd_.reset();
    setze_programmordner(std::nullopt);
    DataFolderTest::TearDown();
  }

  AktualisiererUmgebung umgebung() {
    AktualisiererUmgebung u;
    auto r = rahmen;
    u.manager = [r] { return std::make_unique<Manager>(r); };
    u.installiert = installiert;
    u.kanal = "stabil";
    u.gepackt = true;
    u.jetzt = [] { return std::int64_t{1'700'000'000}; };
    auto ende = hart_beendet;
    u.hart_beenden = [ende](int code) { ende->store(code); };
    // Never fires within a test: the deadline has its own child test.
    u.frist_s = 1e6;
    u.appdata = appdata();
    u.ks_status = [this] { return ks; };
    u.payload = [this] { return payload; };
    u.aushang = [this] { return aushang; };
    return u;
  }
  Aktualisierer& upd() {
    if (!upd_) {
      upd_ = std::make_unique<Aktualisierer>(nullptr, umgebung());
      upd_->bericht = [this](const std::string& e, const std::string& n, const std::string& c) {
        const std::lock_guard l(m);
        berichte.push_back({e, n, c});
      };
    }
    return *upd_;
  }
  // One check, waited for: (lage, grund, offered version) and their order.
  struct Ausgang {
    std::string lage, grund, version;
    bool lage_zuerst = false;
  };
  Ausgang pruefe() {
    Ausgang a;
    std::promise<void> fertig;
    upd().check_async([&](const std::string& v) {
      a.version = v;
      a.lage_zuerst = !a.lage.empty();
      fertig.set_value();
    },
                      [&](const std::string& l, const std::string& g) {
                        a.lage = l;
                        a.grund = g;
                      });
    fertig.get_future().wait();
    upd().warte_auf_arbeit();
    return a;
  }
  std::vector<Bericht> alle_berichte() {
    const std::lock_guard l(m);
    return berichte;
  }
  fs::path paket() const { return work() / "inst" / "packages" / "Quorvel-full.tar"; }

  std::shared_ptr<Rahmen> rahmen = std::make_shared<Rahmen>();
  std::shared_ptr<std::atomic<int>> hart_beendet = std::make_shared<std::atomic<int>>(-1);
  std::string installiert = "1.0.70";
  std::string ks = "allowed";
  Json payload, aushang = Json::object();
  std::mutex m;
  std::vector<Bericht> berichte;
  std::unique_ptr<Aktualisierer> upd_;
};

TEST_F(AktualisiererTest, WithoutAFrameworkClientEveryCheckIsUnreachableAtOnce) {
  Aktualisierer ohne;  // a development run
  std::vector<std::string> folge;
  ohne.check_async([&](const std::string& v) { folge.push_back("update:" + v); },
                   [&](const std::string& l, const std::string& g) { folge.push_back(l + ":" + g); });
  EXPECT_EQ(folge, (std::vector<std::string>{"unerreichbar:kein Updater", "update:"}));
  EXPECT_FALSE(ohne.hat_manager());
  EXPECT_EQ(ohne.init_fehler(), "");
  EXPECT_FALSE(ohne.apply_and_restart([](const std::string&) { ADD_FAILURE() << "no callback without a client"; }));
  EXPECT_FALSE(ohne.paket_bereit());
  EXPECT_FALSE(ohne.apply_on_exit());

  // A client that fails to set up: its reason on every check and in crash.log.
  auto u = umgebung();
  u.manager = []() -> std::unique_ptr<platform::UpdateManager> { throw std::runtime_error("kein Feed"); };
  Aktualisierer kaputt(nullptr, u);
  EXPECT_EQ(kaputt.init_fehler(), "RuntimeError: kein Feed");
  std::string grund;
  kaputt.check_async([](const std::string&) {}, [&](const std::string&, const std::string& g) { grund = g; });
  EXPECT_EQ(grund, "RuntimeError: kein Feed");
  EXPECT_NE(testing::read_file(appdata() / "crash.log").find("  [updater] RuntimeError: kein Feed\n"), std::string::npos);
}

TEST_F(AktualisiererTest, TheCheckOutcomes) {
  // Nothing offered.
  auto a = pruefe();
  EXPECT_EQ(a.lage, "aktuell");
  EXPECT_EQ(a.version, "");
  EXPECT_TRUE(a.lage_zuerst) << "the reason always comes before the result";
  EXPECT_EQ(upd().last_checked(), 1'700'000'000);

  // Accepted.
  rahmen->antwort(freigabe("1.0.71"));
  a = pruefe();
  EXPECT_EQ(a.lage, "verfuegbar");
  EXPECT_EQ(a.version, "1.0.71");
  EXPECT_TRUE(upd().pending());
  EXPECT_FALSE(upd().last_downgrade);

  // An error leaves the offer standing and the check time unchanged.
  { std::lock_guard l(rahmen->m); rahmen->check_fehler = "Netz weg"; }
  a = pruefe();
  EXPECT_EQ(a.lage, "unerreichbar");
  EXPECT_EQ(a.grund, "RuntimeError: Netz weg");
  EXPECT_EQ(a.version, "");
  EXPECT_EQ(upd().available_version(), "1.0.71");
  EXPECT_TRUE(upd().pending());
}

TEST_F(AktualisiererTest, DowngradesNeedASignedOrder) {
  struct Fall {
    const char* name;
    std::string feed, ks;
    Json payload;
    bool angeboten;
  };
  const auto zurueck = [](const char* auf) {
    return Json{{"update",
                 {{"v", 1}, {"id", "r1"}, {"ziel", "1.0.70"}, {"art", "empfohlen"}, {"status", "zurueckgezogen"},
                  {"rueckkehr_auf", auf}}}};
  };
  const Fall faelle[] = {
      {"older without an order", "1.0.69", "allowed", nullptr, false},
      {"the kill switch blocks the installed one", "1.0.69", "blocked", nullptr, true},
      {"the policy withdrew it and names the target", "1.0.69", "allowed", zurueck("1.0.69"), true},
      {"the policy names another target", "1.0.69", "allowed", zurueck("1.0.68"), false},
      {"a pre-release of the installed triple is no downgrade", "1.0.70-vorab.1", "allowed", nullptr, true},
      {"an unreadable version is offered as a downgrade", "V1.0.69", "allowed", nullptr, true},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    upd_.reset();
    ks = f.ks;
    payload = f.payload;
    rahmen->antworten.clear();
    rahmen->antwort(freigabe(f.feed));
    const auto a = pruefe();
    if (f.angeboten) {
      EXPECT_EQ(a.lage, "verfuegbar");
      EXPECT_EQ(a.version, f.feed);
      EXPECT_EQ(upd().last_downgrade.load(), _ver_tuple(f.feed) < _ver_tuple(installiert));
    } else {
      EXPECT_EQ(a.lage, "aktuell");
      EXPECT_EQ(a.grund, "Feed steht auf " + f.feed + ", installiert ist 1.0.70: keine Rueckstufung angeboten");
      EXPECT_EQ(upd().available_version(), "");
      EXPECT_FALSE(upd().pending());
    }
  }
}

TEST_F(AktualisiererTest, AFeedChecksumUnlikeTheSignedOneIsReportedOncePerVersion) {
  upd().setze_signierten_hash(" 1.0.71 ", "  " + std::string(64, 'A') + " ");
  upd().setze_signierten_hash("1.0.72", std::string(63, 'c'));  // not stored: never checked
  rahmen->antwort(freigabe("1.0.71", SUMME_B));
  for (int i = 0; i < 2; ++i) {
    const auto a = pruefe();
    EXPECT_EQ(a.lage, "unerreichbar");
    EXPECT_EQ(a.grund, "hash_abweichung: Feed und Richtlinie nennen fuer 1.0.71 verschiedene Pruefsummen");
    EXPECT_FALSE(upd().pending());
  }
  EXPECT_EQ(alle_berichte(), (std::vector<Bericht>{{"hash_abweichung", "1.0.71", "feed_sha256"}}));
  rahmen->antworten.clear();
  rahmen->antwort(freigabe("1.0.71", SUMME_A));
  EXPECT_EQ(pruefe().lage, "verfuegbar") << "the signed checksum compares trimmed and lower-case";
  EXPECT_EQ(upd().hash_abweichung(), "");
  rahmen->antworten.clear();
  rahmen->antwort(freigabe("1.0.71", SUMME_B));
  pruefe();
  EXPECT_EQ(alle_berichte().size(), 2u) << "after agreement a new disagreement is reported again";
  rahmen->antworten.clear();
  rahmen->antwort(freigabe("1.0.72", SUMME_B));
  EXPECT_EQ(pruefe().lage, "verfuegbar");
}

TEST_F(AktualisiererTest, StoppedTargetsAreOfferedButNeitherFetchedNorApplied) {
  rahmen->antwort(freigabe("1.0.71"));
  pruefe();
  upd().setze_gestoppt(" 1.0.71 ");
  EXPECT_TRUE(upd()._ist_gestoppt());
  EXPECT_FALSE(upd()._ist_gestoppt("1.0.72"));
  upd().download_quiet();
  EXPECT_FALSE(upd().laedt());
  std::string fehler;
  EXPECT_FALSE(upd().apply_and_restart([&](const std::string& m) { fehler = m; }));
  EXPECT_EQ(fehler, "richtlinie_gestoppt");
  upd().setze_gestoppt("");
  EXPECT_FALSE(upd()._ist_gestoppt());
}

TEST(AktualisiererModul, VersionTriplesAndTheFeedDescription) {
  struct Fall {
    const char* text;
    std::array<long long, 3> zahl;
  };
  const Fall faelle[] = {{"1.2.3", {1, 2, 3}},          {"1.2", {1, 2, 0}},           {"neu", {0, 0, 0}},
                         {"", {0, 0, 0}},               {"1.0.70-vorab.1", {1, 0, 70}}, {"1.0.7-rc2", {1, 0, 72}},
                         {"V1.2.3.4", {1, 2, 3}},       {"1.99999999999999999999999.0", {1, 99'999'999'999'999LL * 10 + 9, 0}}};
  for (const auto& f : faelle) EXPECT_EQ(_ver_tuple(f.text), f.zahl) << f.text;

  const Json klein{{"target_full_release", {{"version", "1.0.9"}, {"file_name", "p.tar"}, {"filesize", 12},
                                            {"sha256", " " + std::string(64, 'F') + " "}}}};
  EXPECT_EQ(ziel_version(klein), "1.0.9");
  EXPECT_EQ(feed_sha256(klein), std::string(64, 'f'));
  EXPECT_EQ(feed_datei(klein), (std::pair<std::string, std::int64_t>{"p.tar", 12}));
  const Json beide{{"TargetFullRelease", {{"Version", ""}}}, {"target_full_release", {{"version", "2.0.0"}}}};
  EXPECT_EQ(ziel_version(beide), "2.0.0") << "an empty capitalised version falls to the other form";
  EXPECT_EQ(ziel_version(Json::object()), "");
  EXPECT_EQ(feed_datei(Json{{"TargetFullRelease", {{"FileName", "a"}, {"Filesize", "x"}}}}),
            (std::pair<std::string, std::int64_t>{"a", 0}));
  const auto f = freigabe_aus(beschreibung({"1.0.71", "q.tar", 5, SUMME_A}));
  EXPECT_EQ(f.version, "1.0.71");
  EXPECT_EQ(f.datei, "q.tar");
  EXPECT_EQ(f.groesse, 5);
  EXPECT_EQ(f.sha256, SUMME_A);
}

TEST(AktualisiererModul, PackageNamesAndAddresses) {
  struct Fall {
    const char* name;
    bool gut;
  };
  const Fall faelle[] = {{"Quorvel-1.0.71-full.tar", true}, {"a", true},     {".", false},   {"..", false},
                         {"../x", false},                   {"a/b", false},  {"a\\b", false}, {".versteckt", false},
                         {"-a", false},                     {"a b", false},  {"", false},     {"ä.tar", false}};
  for (const auto& f : faelle) EXPECT_EQ(paketname_gueltig(f.name), f.gut) << f.name;
  setze_feed_url("https://feed.example//");
  EXPECT_EQ(paket_url("p-1.tar"), "https://feed.example/p-1.tar");
  EXPECT_EQ(paket_url("a b"), "https://feed.example/a%20b");
  setze_feed_url(std::nullopt);
}

TEST(AktualisiererModul, TheProgressAdapterReadsFractionsAndPercentages) {
  struct Fall {
    double wert;
    bool bruch;
    int prozent;
  };
  const Fall faelle[] = {{0.25, true, 25},  {1.0, true, 100},  {1, false, 1},    {100.0, true, 100}, {57.9, true, 57},
                         {250, false, 100}, {-5, false, 0},    {0.5, true, 50},  {NAN, true, -1},    {INFINITY, false, -1}};
  for (const auto& f : faelle) EXPECT_EQ(Aktualisierer::_prozent(f.wert, f.bruch), f.prozent) << f.wert;
}

TEST(AktualisiererModul, TheStartHookAlwaysKeepsTheUninstallBoxAway) {
  int gerufen = 0;
  startup_hook([&] { ++gerufen; });
  startup_hook([&] {
    ++gerufen;
    throw std::runtime_error("kaputt");
  });
  startup_hook({});
  EXPECT_EQ(gerufen, 2);
}

// --- fetching ------------------------------------------------------------

TEST_F(AktualisiererTest, ThePreDownloadRefusesWhatCouldLeaveThePackageFolder) {
  std::vector<std::string> geladen;
  auto u = umgebung();
  u.vorladen = [&](const std::string& url, const fs::path&, const std::string&, std::optional<std::int64_t>,
                   const std::function<void(std::int64_t, std::int64_t)>&, std::stop_token) { geladen.push_back(url); };
  upd_ = std::make_unique<Aktualisierer>(nullptr, u);
  EXPECT_FALSE(upd()._vorladen()) << "nothing offered";
  for (const auto& name : {std::string("../boese.tar"), std::string("a\\b"), std::string(".."), std::string("")}) {
    rahmen->antworten.clear();
    rahmen->antwort(freigabe("1.0.71", SUMME_A, name));
    pruefe();
    EXPECT_FALSE(upd()._vorladen()) << name;
  }
  rahmen->antworten.clear();
  rahmen->antwort(UpdateFreigabe{"1.0.71", "ok.tar", 10, ""});
  pruefe();
  EXPECT_FALSE(upd()._vorladen()) << "no checksum";
  EXPECT_TRUE(geladen.empty());
  EXPECT_FALSE(fs::exists(work() / "boese.tar"));
}

TEST_F(AktualisiererTest, ThePreDownloadResumesACutTransferAndReportsPercentages) {
  testing::FakeReleaseHost host;
  setze_feed_url(host.basis());
  const std::string bytes = testing::FakeModelHost::bytes(3, 0, 300'000);
  const std::string sha = host.freigabe("1.0.71", "Quorvel-full.tar", bytes);
  host.fehler("/Quorvel-full.tar", {testing::FakeModelHost::abbrechen_nach(100'000)});
  auto u = standard_umgebung(nullptr);
  auto echt = u.vorladen;
  u = umgebung();
  u.vorladen = echt;
  upd_ = std::make_unique<Aktualisierer>(nullptr, u);
  rahmen->antwort(freigabe("1.0.71", sha));
  { std::lock_guard l(rahmen->m); rahmen->antworten.back()->groesse = static_cast<std::int64_t>(bytes.size()); }
  pruefe();
  std::vector<int> prozente;
  EXPECT_TRUE(upd()._vorladen([&](int p) { prozente.push_back(p); }));
  EXPECT_EQ(testing::read_file(paket()), bytes);
  ASSERT_FALSE(prozente.empty());
  EXPECT_EQ(prozente.back(), 100);
  bool fortgesetzt = false;
  for (const auto& a : host.host.anfragen()) fortgesetzt |= a.range.starts_with("bytes=") && a.range != "bytes=0-";
  EXPECT_TRUE(fortgesetzt) << "the second attempt asks for the rest only";

  // A server file unlike the feed's checksum: false, and the reason's kind.
  fs::remove(paket());
  host.host.inhalt("/Quorvel-full.tar", std::string(300'000, 'x'));
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(upd()._vorladen());
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("[updater] "), std::string::npos);
  EXPECT_NE(log.find("DownloadError"), std::string::npos) << log;
  EXPECT_FALSE(fs::exists(paket()));
  setze_feed_url(std::nullopt);
}

TEST_F(AktualisiererTest, TheQuietDownloadLoadsChecksAndReportsOnce) {
  rahmen->antwort(freigabe("1.0.71"));
  pruefe();
  // The framework's download blocks until the test lets it go on.
  std::promise<void> weiter;
  auto frei = weiter.get_future().share();
  rahmen->beim_download = [frei] { frei.wait(); };
  int bereit = 0;
  upd().download_quiet([&] { ++bereit; });
  EXPECT_TRUE(upd().laedt());
  upd().download_quiet();  // a second call while the first runs does nothing
  weiter.set_value();
  upd().warte_auf_arbeit();
  EXPECT_EQ(rahmen->downloads, 1);
  EXPECT_FALSE(upd().laedt());
  EXPECT_TRUE(upd().downloaded());
  EXPECT_EQ(bereit, 1);
  EXPECT_EQ(upd().laden_fehler(), 0);
  EXPECT_EQ(upd().paket_stand(), "ungeprueft");
  EXPECT_EQ(alle_berichte(), (std::vector<Bericht>{{"geladen", "1.0.71", ""}}));
  upd().download_quiet();  // already loaded
  upd().warte_auf_arbeit();
  EXPECT_EQ(rahmen->downloads, 1);
  EXPECT_TRUE(upd().paket_bereit());

  // The same version offered again keeps the package; another clears it.
  pruefe();
  EXPECT_TRUE(upd().downloaded());
  rahmen->antworten.clear();
  rahmen->antwort(freigabe("1.0.72"));
  pruefe();
  EXPECT_FALSE(upd().downloaded());
}

TEST_F(AktualisiererTest, AFailingFrameworkDownloadIsRememberedAndReported) {
  rahmen->antwort(freigabe("1.0.71"));
  pruefe();
  rahmen->download_fehler = "Server weg";
  upd().download_quiet([] { ADD_FAILURE() << "not ready"; });
  upd().warte_auf_arbeit();
  EXPECT_EQ(upd().laden_fehler(), 1'700'000'000);
  EXPECT_FALSE(upd().downloaded());
  EXPECT_FALSE(upd().laedt());
  EXPECT_EQ(alle_berichte(), (std::vector<Bericht>{{"fehlgeschlagen", "1.0.71", "laden:RuntimeError"}}));
}

TEST_F(AktualisiererTest, ATamperedPackageIsDeletedAndNotLoadedAgainUntilANewOffer) {
  aushang = Json{{"pakete", {{"1.0.71", SUMME_A}}}};
  rahmen->antwort(freigabe("1.0.71", SUMME_A));
  pruefe();
  rahmen->beim_download = [this] { testing::write_file(paket(), "falsche bytes"); };
  upd().download_quiet();
  upd().warte_auf_arbeit();
  EXPECT_FALSE(fs::exists(paket()));
  EXPECT_FALSE(upd().downloaded());
  EXPECT_EQ(upd().verworfen(), "1.0.71");
  EXPECT_EQ(upd().paket_stand(), "manipuliert");
  EXPECT_EQ(upd().paket_grund(), update_pruefung::GRUND_DATEI);
  EXPECT_TRUE(alle_berichte().empty()) << "the package check writes its own log line";
  upd().download_quiet();
  upd().warte_auf_arbeit();
  EXPECT_EQ(rahmen->downloads, 1) << "the rejected version is not loaded again";

  // The full update says why, releases the lock and reports the failure.
  std::promise<std::string> fehler;
  Aktualisierer::Rueckrufe r;
  r.on_error = [&](const std::string& m) { fehler.set_value(m); };
  ASSERT_TRUE(upd().apply_and_restart(r));
  EXPECT_EQ(fehler.get_future().get(),
            "Das Update-Paket ist nicht echt (Pruefsumme passt nicht zum signierten Aushang) und wurde verworfen.");
  upd().warte_auf_arbeit();
  EXPECT_EQ(alle_berichte().back(), (Bericht{"fehlgeschlagen", "1.0.71", "einspielen:RuntimeError"}));
  EXPECT_TRUE(rahmen->uebergaben.empty());
  Updatesperre andere;
  EXPECT_TRUE(andere.nehmen()) << "the lock was released";
  andere.freigeben();

  rahmen->antworten.clear();
  rahmen->antwort(freigabe("1.0.72", SUMME_B));
  pruefe();
  EXPECT_EQ(upd().verworfen(), "");
  rahmen->beim_download = nullptr;
  upd().download_quiet();
  upd().warte_auf_arbeit();
  EXPECT_EQ(rahmen->downloads, 3);
}

TEST_F(AktualisiererTest, ThePackageCheckOfOtherChannelsLeavesTheFileAlone) {
  aushang = Json{{"pakete", {{"1.0.71", SUMME_A}}}};
  auto u = umgebung();
  u.kanal = "beta";
  upd_ = std::make_unique<Aktualisierer>(nullptr, u);
  rahmen->antwort(freigabe("1.0.71"));
  pruefe();
  testing::write_file(paket(), "andere bytes");
  EXPECT_TRUE(upd()._paket_pruefen());
  EXPECT_EQ(upd().paket_stand(), "ungeprueft");
  EXPECT_EQ(upd().paket_grund(), "nur der oeffentliche Kanal hat signierte Summen");
  EXPECT_TRUE(fs::exists(paket()));

  // A notice that cannot be read is no anchor: unverified, never tampered.
  u = umgebung();
  u.aushang = []() -> Json { throw std::runtime_error("kaputt"); };
  upd_ = std::make_unique<Aktualisierer>(nullptr, u);
  pruefe();
  EXPECT_TRUE(upd()._paket_pruefen());
  EXPECT_EQ(upd().paket_stand(), "ungeprueft");
}

// --- applying --------------------------------------------------------------

TEST_F(AktualisiererTest, TheThreeWaysHandOverSilentlyAndOnlyTheQuitWayWithoutARestart) {
  struct Fall {
    const char* name;
    std::function<bool(Aktualisierer&)> weg;
    bool neustart;
  };
  const Fall faelle[] = {
      {"quiet moment", [](Aktualisierer& a) { return a.apply_quiet_and_restart(); }, true},
      {"at quit", [](Aktualisierer& a) { return a.apply_on_exit(); }, false},
      {"now",
       [](Aktualisierer& a) {
         std::promise<void> ende;
         Aktualisierer::Rueckrufe r;
         r.on_exit = [&] { ende.set_value(); };
         if (!a.apply_and_restart(r)) return false;
         ende.get_future().wait();
         return true;
       },
       true},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    if (upd_) upd_->warte_auf_arbeit();
    upd_.reset();
    rahmen->uebergaben.clear();
    rahmen->antworten.clear();
    rahmen->antwort(freigabe("1.0.71"));
    pruefe();
    upd().download_quiet();
    upd().warte_auf_arbeit();
    ASSERT_TRUE(f.weg(upd()));
    ASSERT_EQ(rahmen->uebergaben.size(), 1u);
    EXPECT_EQ(rahmen->uebergaben[0].version, "1.0.71");
    EXPECT_TRUE(rahmen->uebergaben[0].still);
    EXPECT_EQ(rahmen->uebergaben[0].neustart, f.neustart);
    EXPECT_TRUE(upd().uebergeben());
    // Handed over: nothing more, and the lock stays held.
    EXPECT_FALSE(upd().paket_bereit());
    EXPECT_FALSE(upd().apply_on_exit());
    EXPECT_FALSE(upd().apply_quiet_and_restart());
    EXPECT_FALSE(upd().apply_and_restart(Aktualisierer::Rueckrufe{}));
    const auto fremd_nimmt = [] {
      const pid_t kind = ::fork();
      if (kind == 0) ::_exit(platform::CreateMutexW("Global\\" + sperrname()).ok() ? 0 : 1);
      int status = -1;
      ::waitpid(kind, &status, 0);
      return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    EXPECT_FALSE(fremd_nimmt());
    EXPECT_EQ(hart_beendet->load(), -1);
  }
}

TEST_F(AktualisiererTest, TheFullUpdateReportsPhasesAndProgressAndRefusesASecondRun) {
  rahmen->antwort(freigabe("1.0.71"));
  pruefe();
  std::promise<void> weiter;
  auto frei = weiter.get_future().share();
  rahmen->beim_download = [frei] { frei.wait(); };
  std::mutex pm;
  std::vector<std::string> folge;
  Aktualisierer::Rueckrufe r;
  r.on_phase = [&](const std::string& p) {
    const std::lock_guard l(pm);
    folge.push_back(p);
    throw std::runtime_error("ignored");
  };
  r.on_progress = [&](int p) {
    const std::lock_guard l(pm);
    folge.push_back(std::to_string(p));
  };
  r.before_apply = [&] {
    const std::lock_guard l(pm);
    folge.push_back("vorher");
  };
  std::promise<void> ende;
  r.on_exit = [&] { ende.set_value(); };
  ASSERT_TRUE(upd().apply_and_restart(r));
  EXPECT_FALSE(upd().apply_and_restart(r)) << "already at work";
  weiter.set_value();
  ende.get_future().wait();
  upd().warte_auf_arbeit();
  EXPECT_EQ(folge, (std::vector<std::string>{"download", "50", "100", "vorher", "install", "restart"}));
  EXPECT_EQ(hart_beendet->load(), -1) << "on_exit returned: the deadline alone ends the process";
}

TEST_F(AktualisiererTest, RefusalsOfTheFullUpdate) {
  rahmen->antwort(freigabe("1.0.71", SUMME_B));
  pruefe();
  upd().setze_signierten_hash("1.0.71", SUMME_A);
  std::string fehler;
  EXPECT_FALSE(upd().apply_and_restart([&](const std::string& m) { fehler = m; }));
  EXPECT_EQ(fehler, "hash_abweichung");

  // A failing step before the hand-over: its message, a report, the lock free.
  upd_.reset();
  rahmen->download_fehler = "Platte voll";
  std::promise<std::string> meldung;
  pruefe();
  ASSERT_TRUE(upd().apply_and_restart([&](const std::string& m) { meldung.set_value(m); }));
  EXPECT_EQ(meldung.get_future().get(), "Platte voll");
  upd().warte_auf_arbeit();
  EXPECT_FALSE(upd().uebergeben());
  rahmen->download_fehler.clear();
  std::promise<void> ende;
  Aktualisierer::Rueckrufe r;
  r.on_exit = [&] { ende.set_value(); };
  EXPECT_TRUE(upd().apply_and_restart(r)) << "a retry after an error starts again";
  ende.get_future().wait();
}

TEST_F(AktualisiererTest, ALockHeldByASecondProcessRefusesEveryWay) {
  rahmen->antwort(freigabe("1.0.71"));
  pruefe();
  upd().download_quiet();
  upd().warte_auf_arbeit();
  int genommen[2], ende[2];
  ASSERT_EQ(::pipe(genommen), 0);
  ASSERT_EQ(::pipe(ende), 0);
  const std::string name = sperrname();
  const pid_t kind = ::fork();
  if (kind == 0) {
    const char ja = platform::CreateMutexW("Global\\" + name).ok() ? '1' : '0';
    (void)!::write(genommen[1], &ja, 1);
    char x;
    (void)!::read(ende[0], &x, 1);
    ::_exit(0);
  }
  char ja = 0;
  ASSERT_EQ(::read(genommen[0], &ja, 1), 1);
  ASSERT_EQ(ja, '1');
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(upd().apply_quiet_and_restart());
  EXPECT_FALSE(upd().apply_on_exit());
  EXPECT_FALSE(upd().apply_and_restart(Aktualisierer::Rueckrufe{}));
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("[updater] laeuft schon: ein anderer Prozess aktualisiert diese Installation (" + name + ")"),
            std::string::npos);
  EXPECT_TRUE(upd().fremdes_update);
  EXPECT_TRUE(rahmen->uebergaben.empty());
  (void)!::write(ende[1], "x", 1);
  int status = -1;
  ASSERT_EQ(::waitpid(kind, &status, 0), kind);
  for (int fd : {genommen[0], genommen[1], ende[0], ende[1]}) ::close(fd);
  EXPECT_TRUE(upd().apply_on_exit()) << "the holder ended: the lock is free";
  EXPECT_FALSE(upd().fremdes_update);
}

TEST_F(AktualisiererTest, AFailedQuietHandOverReleasesTheLock) {
  rahmen->antwort(freigabe("1.0.71"));
  pruefe();
  upd().download_quiet();
  upd().warte_auf_arbeit();
  rahmen->uebergabe_fehler = "startet nicht";
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(upd().apply_quiet_and_restart());
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("[updater] stilles Einspielen misslungen: startet nicht"),
            std::string::npos);
  EXPECT_FALSE(upd().apply_on_exit());
  EXPECT_FALSE(upd().uebergeben());
  Updatesperre andere;
  EXPECT_TRUE(andere.nehmen());
  andere.freigeben();
}

// The hard ends really end the process: each runs in a child.
using AktualisiererEnde = AktualisiererTest;

TEST_F(AktualisiererEnde, WithoutOnExitTheProcessEndsAtOnceAndTheDeadlineEndsAHangingOne) {
  struct Fall {
    const char* name;
    bool mit_on_exit;
    const char* grund;
  };
  for (const Fall f : {Fall{"emergency exit", false, "update_notausgang"}, Fall{"deadline", true, "update_frist"}}) {
    SCOPED_TRACE(f.name);
    fs::remove(appdata() / "absturz.log");
    EXPECT_EXIT(
        {
          auto u = umgebung();
          u.hart_beenden = [](int code) { ::_exit(code); };
          u.frist_s = 0.05;
          absturz::lauf_beginnen(appdata(), "1.0.70");
          Aktualisierer a(nullptr, u);
          rahmen->antwort(freigabe("1.0.71"));
          std::promise<void> da;
          a.check_async([&](const std::string&) { da.set_value(); }, {});
          da.get_future().wait();
          Aktualisierer::Rueckrufe r;
          if (f.mit_on_exit) r.on_exit = [] {};
          a.apply_and_restart(r);
          for (;;) ::pause();
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_FALSE(fs::exists(appdata() / "lauf.json"));
    const std::string log = testing::read_file(appdata() / "absturz.log");
    EXPECT_NE(log.find("\"hartes_ende\""), std::string::npos) << log;
    EXPECT_NE(log.find(f.grund), std::string::npos) << log;
  }
}

}  // namespace
}  // namespace quorvel::update

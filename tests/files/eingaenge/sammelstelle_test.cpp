#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>

#include "files/eingaenge/explorer_umwandeln/sammelstelle.h"
#include "log_fang.h"
#include "platform/lokaler_kanal.h"

namespace ex = quorvel::eingaenge::explorer_umwandeln;
namespace kanal = quorvel::platform::kanal;
using namespace std::chrono_literals;

namespace {

std::string eigener_name() {
  static std::atomic<int> n{0};
  return "\\\\.\\pipe\\quorvel-test-" + std::to_string(::getpid()) + "-" + std::to_string(n++);
}

const ex::Anfrage ANFRAGE{"mp3", {"/musik/a.wav"}};

std::optional<std::string> senden_roh(const std::string& name, const std::string& bytes, std::chrono::seconds warten) {
  auto v = kanal::verbinden(ex::kanal_name(name), kanal::Uhr::now() + 2s);
  if (!v || !v->schreiben(bytes, kanal::Uhr::now() + 2s)) return std::nullopt;
  return v->lesen(64, kanal::Uhr::now() + warten);
}

struct Fang {
  std::shared_ptr<quorvel::testing::LogFang> h = std::make_shared<quorvel::testing::LogFang>();
  Fang() { quorvel::logging::get("quorvel.eingaenge").add_handler(h); }
  ~Fang() { quorvel::logging::get("quorvel.eingaenge").remove_handler(h); }
};

}  // namespace

TEST(Sammelstelle, HandsOverAndReceiptsWhatTheRunTook) {
  const auto name = eigener_name();
  std::mutex m;
  std::vector<ex::Anfrage> erhalten;
  bool nehmen = true;
  ex::Sammelstelle st(name, [&](const ex::Anfrage& a) {
    std::lock_guard l(m);
    erhalten.push_back(a);
    return nehmen;
  });
  ASSERT_TRUE(st.starten());
  // The first holder of a name keeps it.
  ex::Sammelstelle zweite(name, [](const ex::Anfrage&) { return true; });
  EXPECT_FALSE(zweite.starten());

  EXPECT_TRUE(ex::abgeben(ANFRAGE, name));
  {
    std::lock_guard l(m);
    nehmen = false;
  }
  EXPECT_FALSE(ex::abgeben(ANFRAGE, name));
  EXPECT_EQ(senden_roh(name, R"({"v": 2, "ziel": "mp3", "dateien": ["/a"]})", 3s), "nein");
  std::lock_guard l(m);
  ASSERT_EQ(erhalten.size(), 2u);
  EXPECT_EQ(erhalten[0], ANFRAGE);
}

TEST(Sammelstelle, NoCollectorFailsAtOnceAndAClosedOneAnswersNothing) {
  const auto name = eigener_name();
  const auto vorher = kanal::Uhr::now();
  EXPECT_FALSE(ex::abgeben(ANFRAGE, name));
  EXPECT_LT(kanal::Uhr::now() - vorher, 1s);

  std::atomic<int> aufrufe{0};
  {
    ex::Sammelstelle st(name, [&](const ex::Anfrage&) { return ++aufrufe, true; });
    ASSERT_TRUE(st.starten());
    st.schliessen();
    EXPECT_FALSE(ex::abgeben(ANFRAGE, name, 0.5));
  }
  EXPECT_EQ(aufrufe.load(), 0);
  // The name is free again for the next collector.
  ex::Sammelstelle neu(name, [](const ex::Anfrage&) { return true; });
  EXPECT_TRUE(neu.starten());
}

TEST(Sammelstelle, MessageSizeLimitAndSilentClients) {
  Fang fang;
  const auto name = eigener_name();
  ex::Sammelstelle st(name, [](const ex::Anfrage&) { return true; });
  ASSERT_TRUE(st.starten());
  // Exactly the limit is read (and, being no request, refused); one byte
  // more is not read, not answered and logged once.
  EXPECT_EQ(senden_roh(name, std::string(ex::MAX_NACHRICHT, ' '), 5s), "nein");
  EXPECT_EQ(senden_roh(name, std::string(ex::MAX_NACHRICHT + 1, ' '), 5s), std::nullopt);
  // A client that says nothing is cut off without an answer or a log line.
  auto still = kanal::verbinden(ex::kanal_name(name), kanal::Uhr::now() + 2s);
  ASSERT_TRUE(still);
  kanal::Lesefehler grund{};
  EXPECT_FALSE(still->lesen(16, kanal::Uhr::now() + 10s, &grund));
  EXPECT_EQ(grund, kanal::Lesefehler::ENDE);
  int zeilen = 0;
  for (const auto& z : fang.h->zeilen()) zeilen += z.starts_with("Umwandeln: Anfrage nicht angenommen");
  EXPECT_EQ(zeilen, 1);
}

TEST(Sammelstelle, OnlyTheExactReceiptOkCounts) {
  struct Fall {
    std::string antwort;
    bool ok;
  };
  for (const auto& f : {Fall{"ok", true}, Fall{"OK", false}, Fall{"ok ", false}, Fall{"nein", false},
                        Fall{std::string(17, 'o'), false}}) {
    const auto name = eigener_name();
    auto h = kanal::Hoerer::oeffnen(ex::kanal_name(name));
    ASSERT_TRUE(h);
    std::jthread antworter([&] {
      auto v = h->annehmen();
      if (!v || !v->lesen(ex::MAX_NACHRICHT, kanal::Uhr::now() + 5s)) return;
      v->schreiben(f.antwort, kanal::Uhr::now() + 5s);
    });
    EXPECT_EQ(ex::abgeben_roh(ANFRAGE, name), f.ok) << f.antwort;
  }
}

TEST(Sammelstelle, ASilentCollectorCostsTheReceiptWait) {
  const auto name = eigener_name();
  auto h = kanal::Hoerer::oeffnen(ex::kanal_name(name));
  ASSERT_TRUE(h);
  std::jthread schweiger([&] {
    auto v = h->annehmen();
    // Reads the request, then says nothing until the sender hangs up.
    if (v && v->lesen(ex::MAX_NACHRICHT, kanal::Uhr::now() + 30s)) v->lesen(16, kanal::Uhr::now() + 30s);
  });
  const auto vorher = kanal::Uhr::now();
  EXPECT_FALSE(ex::abgeben(ANFRAGE, name, 0.3));
  EXPECT_GE(kanal::Uhr::now() - vorher, 300ms);
  h->schliessen();
}

TEST(Sammelstelle, ALongIntakeDoesNotHoldUpOtherSenders) {
  const auto name = eigener_name();
  std::mutex m;
  std::condition_variable cv;
  bool lang_drin = false, weiter = false;
  ex::Sammelstelle st(name, [&](const ex::Anfrage& a) {
    if (a.ziel != "lang") return true;
    std::unique_lock l(m);
    lang_drin = true;
    cv.notify_all();
    cv.wait(l, [&] { return weiter; });
    return true;
  });
  ASSERT_TRUE(st.starten());
  std::atomic<bool> lang_ok{false};
  std::jthread lang([&] { lang_ok = ex::abgeben(ex::Anfrage{"lang", {"/x"}}, name, 30.0); });
  {
    std::unique_lock l(m);
    cv.wait(l, [&] { return lang_drin; });
  }
  EXPECT_TRUE(ex::abgeben(ANFRAGE, name));
  // While a request is on its way into the run, collecting does not end.
  EXPECT_FALSE(st.zu_wenn(0.0, [] { return true; }));
  {
    std::lock_guard l(m);
    weiter = true;
  }
  cv.notify_all();
  lang.join();
  EXPECT_TRUE(lang_ok.load());
}

TEST(Sammelstelle, CollectingEndsOnlyAfterTheRunOnAndWhenTheRunIsFinished) {
  const auto name = eigener_name();
  ex::Sammelstelle st(name, [](const ex::Anfrage&) { return true; });
  ASSERT_TRUE(st.starten());
  ASSERT_TRUE(ex::abgeben(ANFRAGE, name));
  EXPECT_FALSE(st.zu_wenn(3600.0, [] { return true; }));
  EXPECT_FALSE(st.zu_wenn(0.0, [] { return false; }));
  EXPECT_TRUE(ex::abgeben(ANFRAGE, name));
  EXPECT_TRUE(st.zu_wenn(0.0, [] { return true; }));
  EXPECT_FALSE(ex::abgeben(ANFRAGE, name, 0.5));
}

TEST(Sammelstelle, GatherOrHandOverTries) {
  const auto name = eigener_name();
  // Nobody there: this process becomes the collector in its first try.
  auto [abgegeben, st] = ex::sammeln_oder_abgeben(ANFRAGE, name, [](const ex::Anfrage&) { return true; });
  EXPECT_FALSE(abgegeben);
  ASSERT_TRUE(st);
  auto [zweiter, keiner] = ex::sammeln_oder_abgeben(ANFRAGE, name, [](const ex::Anfrage&) { return true; });
  EXPECT_TRUE(zweiter);
  EXPECT_FALSE(keiner);

  // A collector that refuses: every try fails, the pauses lie between them,
  // and no tries at all still make one.
  const auto name2 = eigener_name();
  ex::Sammelstelle nein(name2, [](const ex::Anfrage&) { return false; });
  ASSERT_TRUE(nein.starten());
  for (int versuche : {0, 1, 3}) {
    int pausen = 0;
    ex::AbgabeOptionen opt;
    opt.versuche = versuche;
    opt.schlaf = [&](double s) {
      EXPECT_EQ(s, ex::ABGABE_PAUSE_S);
      ++pausen;
    };
    auto [ab, eigen] = ex::sammeln_oder_abgeben(ANFRAGE, name2, [](const ex::Anfrage&) { return true; }, opt);
    EXPECT_FALSE(ab);
    EXPECT_FALSE(eigen);
    EXPECT_EQ(pausen, std::max(0, versuche - 1)) << versuche;
  }
}

TEST(Sammelstelle, AClientOfAnotherUserIsNotServed) {
  const auto name = eigener_name();
  std::atomic<int> aufrufe{0};
  ex::Sammelstelle st(name, [&](const ex::Anfrage&) { return ++aufrufe, true; });
  ASSERT_TRUE(st.starten());
  const std::string kanal_name = ex::kanal_name(name);
  const std::string bytes = ANFRAGE.als_bytes();
  std::string rahmen{0, 0, static_cast<char>(bytes.size() >> 8), static_cast<char>(bytes.size() & 0xFF)};
  rahmen += bytes;
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::memcpy(a.sun_path + 1, kanal_name.data(), kanal_name.size());
  const auto laenge = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + kanal_name.size());
  const pid_t kind = ::fork();
  ASSERT_GE(kind, 0);
  if (kind == 0) {
    // Only bare system calls in the forked copy of a threaded process.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&a), laenge) != 0) ::_exit(4);
    timeval t{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
    // Refused: the send breaks off or no answer comes.
    if (::send(fd, rahmen.data(), rahmen.size(), MSG_NOSIGNAL) < 0) ::_exit(1);
    char antwort[16];
    ::_exit(::recv(fd, antwort, sizeof antwort, 0) > 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(kind, &status, 0), kind);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "this machine cannot drop to the user nobody";
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(aufrufe.load(), 0);
}

TEST(Sammelstelle, ACollectorThatNeverReadsCannotHoldASenderBeyondItsAttempt) {
  const auto name = eigener_name();
  auto h = kanal::Hoerer::oeffnen(ex::kanal_name(name));
  ASSERT_TRUE(h);
  std::promise<void> fertig;
  std::jthread schlaefer([&, f = fertig.get_future()]() mutable {
    // Takes the connection and never reads from it.
    auto v = h->annehmen();
    f.wait();
  });
  ex::Anfrage gross{"mp3", {}};
  for (int i = 0; i < 400; ++i) gross.dateien.push_back("/" + std::string(2000, 'a' + i % 26) + std::to_string(i));
  const auto vorher = kanal::Uhr::now();
  EXPECT_FALSE(ex::abgeben(gross, name, 0.1));
  // The write blocked: only the attempt's own bound ended it.
  EXPECT_GE(kanal::Uhr::now() - vorher, 2s);
  fertig.set_value();
}

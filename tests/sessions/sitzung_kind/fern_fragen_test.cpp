#include "sessions/sitzung_kind/fern_fragen.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <queue>
#include <system_error>

#include "sessions/sitzung_kind/protokoll.h"

namespace quorvel::sitzung_kind {
namespace {
using nlohmann::ordered_json;
using namespace std::chrono_literals;

// Collects the written lines and lets the test wait for them.
struct Leitung {
  std::mutex m;
  std::condition_variable cv;
  std::queue<ordered_json> zeilen;
  FernFragen::Schreiber schreiber() {
    return [this](const std::string& z) {
      {
        std::lock_guard lock(m);
        zeilen.push(deute(z).objekt);
      }
      cv.notify_all();
    };
  }
  ordered_json naechste() {
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return !zeilen.empty(); });
    ordered_json z = zeilen.front();
    zeilen.pop();
    return z;
  }
};

std::string text_von(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

TEST(FernFragen, WithoutConnectionRaisesAtOnce) {
  FernFragen f;
  EXPECT_THROW(f.frage("pause"), std::system_error);
  EXPECT_EQ(text_von([&] { f.frage("pause"); }), "keine Verbindung zum Aufnahmeprozess");
}

TEST(FernFragen, ConcurrentRequestsEachGetTheirOwnAnswer) {
  FernFragen f;
  Leitung l;
  f.verbunden(l.schreiber());
  auto a = std::async(std::launch::async, [&] { return f.frage("markiere"); });
  const ordered_json erste = l.naechste();
  auto b = std::async(std::launch::async, [&] { return f.frage("angaben"); });
  const ordered_json zweite = l.naechste();
  EXPECT_EQ(erste["id"], 1);
  EXPECT_EQ(zweite["id"], 2);
  EXPECT_EQ(erste.dump(), "{\"cmd\":\"markiere\",\"id\":1}");
  f.nimm_antwort({{"ev", "antwort"}, {"id", 99}, {"wert", "fremd"}, {"fehler", ""}});
  f.nimm_antwort({{"ev", "antwort"}, {"wert", "ohne id"}, {"fehler", ""}});
  f.nimm_antwort({{"ev", "antwort"}, {"id", 2}, {"wert", {{"k", 1}}}, {"fehler", ""}});
  f.nimm_antwort({{"ev", "antwort"}, {"id", 1}, {"wert", 3.5}, {"fehler", ""}});
  EXPECT_EQ(b.get(), (ordered_json{{"k", 1}}));
  EXPECT_EQ(a.get(), 3.5);
}

TEST(FernFragen, AnswerErrorBecomesARuntimeError) {
  FernFragen f;
  Leitung l;
  f.verbunden(l.schreiber());
  auto a = std::async(std::launch::async, [&] { return text_von([&] { f.frage("pause"); }); });
  l.naechste();
  f.nimm_antwort({{"ev", "antwort"}, {"id", 1}, {"wert", nullptr}, {"fehler", "RuntimeError: schon pausiert"}});
  EXPECT_EQ(a.get(), "RuntimeError: schon pausiert");
}

TEST(FernFragen, EndedConnectionWakesTheWaiterWithItsCommand) {
  FernFragen f;
  Leitung l;
  f.verbunden(l.schreiber());
  auto a = std::async(std::launch::async, [&] { return text_von([&] { f.frage("stop", STOP_FRIST_S); }); });
  l.naechste();
  f.getrennt();
  ASSERT_EQ(a.wait_for(60s), std::future_status::ready);
  EXPECT_EQ(a.get(), "Aufnahmeprozess antwortet nicht (stop)");
  EXPECT_FALSE(f.hat_verbindung());
  // a late answer of the old connection is dropped
  f.nimm_antwort({{"ev", "antwort"}, {"id", 1}, {"wert", 1}, {"fehler", ""}});
}

TEST(FernFragen, SilenceAndWriteFailuresRaiseTheirTexts) {
  FernFragen f;
  Leitung l;
  f.verbunden(l.schreiber());
  EXPECT_EQ(text_von([&] { f.frage("weiter", 0.02); }), "Aufnahmeprozess antwortet nicht (weiter)");
  f.verbunden([](const std::string&) { throw std::system_error(std::make_error_code(std::errc::broken_pipe), "senden"); });
  const std::string t = text_von([&] { f.frage("pause"); });
  EXPECT_EQ(t.rfind("Aufnahmeprozess nicht erreichbar: senden", 0), 0u) << t;
  // a new connection numbers afresh
  Leitung neu;
  f.verbunden(neu.schreiber());
  auto a = std::async(std::launch::async, [&] { return f.frage("pause"); });
  EXPECT_EQ(neu.naechste()["id"], 1);
  f.nimm_antwort({{"ev", "antwort"}, {"id", 1}, {"wert", nullptr}, {"fehler", ""}});
  EXPECT_EQ(a.get(), nullptr);
}

}  // namespace
}  // namespace quorvel::sitzung_kind

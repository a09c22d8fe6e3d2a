#include "app/start/sitzungsende.h"

#include <gtest/gtest.h>

#include <QWindow>

#include <atomic>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/start/sitzungs_waechter.h"
#include "app_test_support.h"
#include "dictation/audio/aufnahme_sicherung.h"
#include "platform/session.h"

namespace quorvel::start::sitzungsende {
namespace {

namespace fs = std::filesystem;

class Sitzungsende : public testing::StartTest {
 protected:
  std::shared_ptr<aufnahme_sicherung::Sicherung> take() {
    auto s = aufnahme_sicherung::Sicherung::starten(16000, work() / "laufend", "local");
    auto b = std::make_shared<audio::Block>();
    b->frames = 160;
    b->daten.assign(160, 0.25F);
    s->block(b);
    return s;
  }
  static nlohmann::json seite(const fs::path& p) {
    std::ifstream in(p);
    return nlohmann::json::parse(in);
  }
};

TEST_F(Sitzungsende, EachMessageGivesItsReason) {
  using namespace platform;
  struct Fall {
    std::uint32_t nachricht;
    std::uintptr_t w;
    std::intptr_t l;
    const char* grund;
    bool abbruch;
  };
  const Fall faelle[] = {
      {WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, GRUND_ABMELDEN, false},
      {WM_QUERYENDSESSION, 1, 0, GRUND_HERUNTERFAHREN, false},
      {WM_ENDSESSION, 1, ENDSESSION_LOGOFF | 1, GRUND_ABMELDEN, false},
      {WM_ENDSESSION, 1, 0, GRUND_HERUNTERFAHREN, false},
      {WM_ENDSESSION, 0, ENDSESSION_LOGOFF, "", true},
      {WM_POWERBROADCAST, PBT_APMSUSPEND, 7, GRUND_SCHLAFMODUS, false},
      {WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0, "", false},
      {WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK, 0, "", false},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(std::to_string(f.nachricht) + " " + std::to_string(f.w));
    EXPECT_EQ(grund_aus_meldung(f.nachricht, f.w, f.l), f.grund);
    EXPECT_EQ(ende_abgebrochen(f.nachricht, f.w), f.abbruch);
  }
}

// The desktop's sleep reaches the filter on the interface thread through
// the platform's delivery, and returns only once the take is on disk and
// marked; a withdrawn end takes the mark back.
TEST_F(Sitzungsende, ASleepTheDesktopAnnouncesFlushesAndMarksTheRunningTake) {
  auto& app = testing::widget_app();
  auto* waechter = start::ueberwache_sitzungswechsel(app, "");
  ASSERT_NE(waechter, nullptr);
  ASSERT_TRUE(einhaengen(app));
  QWindow hauptfenster;
  hauptfenster.show();
  waechter->anmelden(hauptfenster);
  auto s = take();
  std::atomic<bool> zugestellt{false};
  std::thread desktop([&zugestellt] {
    platform::deliver_session_end(platform::WM_POWERBROADCAST, platform::PBT_APMSUSPEND, 0);
    zugestellt = true;
  });
  // The interface thread runs the handler while the desktop waits for it.
  const auto bis = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!zugestellt && std::chrono::steady_clock::now() < bis) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  desktop.join();
  EXPECT_EQ(zuletzt().grund, GRUND_SCHLAFMODUS);
  EXPECT_EQ(zuletzt().n, 1);
  EXPECT_EQ(seite(s->meta)["unterbrochen"], GRUND_SCHLAFMODUS);
  EXPECT_EQ(fs::file_size(s->roh), 160U * sizeof(float)) << "the block is on disk";

  platform::MSG zurueck{0, platform::WM_ENDSESSION, 0, 0};
  qintptr antwort = 1;
  QObject* halter = app.findChild<QObject*>(QStringLiteral("_quorvel_sitzungsfilter"), Qt::FindDirectChildrenOnly);
  ASSERT_NE(halter, nullptr);
  Filter filter;
  EXPECT_FALSE(filter.nativeEventFilter("windows_generic_MSG", &zurueck, &antwort));
  EXPECT_EQ(antwort, 0);
  EXPECT_FALSE(seite(s->meta).contains("unterbrochen"));
  s->abgeschlossen();
  delete halter;
  platform::set_session_message_delivery(nullptr);
  app.removeNativeEventFilter(waechter);
  delete waechter;
}

}  // namespace
}  // namespace quorvel::start::sitzungsende

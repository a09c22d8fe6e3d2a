// The one-shot road's failure booking: a failed recognition counts as an
// error in the telemetry, a failure after the text was delivered does not.
#include <gtest/gtest.h>

#include "einmal_fixture.h"
#include "models/perf_tracker.h"

namespace quorvel::start {
namespace {

class TelemetrieWeg : public testing_ctl::EinmalFixture {};

TEST_F(TelemetrieWeg, OnlyARecognitionThatFailedBeforeDeliveryCountsAsAnError) {
  struct Fall {
    const char* was;
    bool erkennung_scheitert;
    bool nach_zustellung_scheitert;
    long long fehler;
  };
  for (const Fall& f : {Fall{"delivered", false, false, 0}, Fall{"HTTP 500", true, false, 1},
                        Fall{"failure after the delivery", false, true, 0}}) {
    SCOPED_TRACE(f.was);
    auto c = bauen_mit();
    desk->set_text(feld, "");
    if (f.erkennung_scheitert) {
      erkenner->antwort = []() -> std::string { throw std::runtime_error("HTTP 500"); };
    } else {
      erkenner->antwort = [] { return std::string("Bis morgen."); };
    }
    if (f.nach_zustellung_scheitert) {
      QObject::connect(
          c.get(), &controller::Controller::sig_state, c.get(),
          [](const QString& s) {
            if (s == "done") throw std::runtime_error("nach der Zustellung");
          },
          Qt::DirectConnection);
    }
    const long long vorher = c->perf()->snapshot()["errors"].get<long long>();
    diktiere(*c);
    EXPECT_EQ(c->perf()->snapshot()["errors"].get<long long>() - vorher, f.fehler);
  }
}

}  // namespace
}  // namespace quorvel::start

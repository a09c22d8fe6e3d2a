#pragma once

#include <memory>

#include "../account/konto_fixture.h"
#include "app/fenster/hauptbruecke.h"
#include "app/verdrahtung/nachbarn.h"
#include "app_test_support.h"
#include "core/config.h"
#include "records/history/history.h"
#include "records/stats.h"

// A main bridge of the test's own over an account folder of its own: the
// settings and history paths point into it, the neighbours and the
// statistics start fresh and are put back after the test.
namespace quorvel::start::testing_bruecke {

class BrueckeKontoTest : public testing::KontoTest {
 protected:
  void SetUp() override {
    KontoTest::SetUp();
    testing::widget_app();
    config::config_path_neu_bestimmen();
    history::pfade_neu_bestimmen();
    verdrahtung::nachbarn::zuruecksetzen();
    stats::_test_zuruecksetzen();
  }
  void TearDown() override {
    b_.reset();
    stats::_test_zuruecksetzen();
    verdrahtung::nachbarn::zuruecksetzen();
    KontoTest::TearDown();
  }

  std::unique_ptr<fenster::Hauptbruecke> b_;
};

}  // namespace quorvel::start::testing_bruecke

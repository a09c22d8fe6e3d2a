#pragma once

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>

#include "core/logging.h"
#include "einstellungen_im_speicher.h"
#include "files/konverter_bruecke/konverter_bruecke.h"
#include "files/konverter_bruecke/nachbarn.h"
#include "log_fang.h"
#include "qt_app.h"

namespace quorvel::konverter_bruecke {

// A bridge over settings in memory, with the neighbours' slots counting
// their calls and the bridge's log lines caught.
class BrueckeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::qt_app<QCoreApplication>();
    nachbarn() = {};
    nachbarn().abschrift_registriere_alle = [this] { ++registriert; };
    nachbarn().abschrift_entferne_alle = [this] { ++entfernt; };
    nachbarn().sprecher_registriere = [this] {
      ++sprecher;
      return true;
    };
    fang = std::make_shared<testing::LogFang>();
    logging::get("quorvel.konverter").add_handler(fang);
  }
  void TearDown() override {
    logging::get("quorvel.konverter").remove_handler(fang);
    nachbarn() = {};
  }

  std::unique_ptr<KonverterBruecke> neue_bruecke() {
    return std::make_unique<KonverterBruecke>(nullptr, &cfg);
  }

  testing::EinstellungenImSpeicher cfg;
  std::shared_ptr<testing::LogFang> fang;
  int registriert = 0;
  int entfernt = 0;
  int sprecher = 0;
};

}  // namespace quorvel::konverter_bruecke

#pragma once

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include "files/sprecher/qt/sprecher_bruecke.h"
#include "files/sprecher/qt/teile.h"
#include "faelschungen.h"
#include "qt_app.h"

namespace quorvel::sprecher::qt::test {

// A bridge over the stand-ins; each part can be changed before `machen`.
struct Aufbau {
  std::shared_ptr<FakeAblage> ablage = std::make_shared<FakeAblage>();
  std::shared_ptr<FakeLokal> lokal = std::make_shared<FakeLokal>();
  std::shared_ptr<FakeZustimmung> zustimmung = std::make_shared<FakeZustimmung>();
  std::shared_ptr<std::atomic<int>> schluessel_gelesen = std::make_shared<std::atomic<int>>(0);
  bool mit_cloud = true;
  bool cloud_schluessel = true;
  int lokal_gemacht = 0;
  Teile teile;

  Aufbau() {
    testing::qt_app<QCoreApplication>();
    teile.ablage = ablage;
    teile.lokal = [this] {
      ++lokal_gemacht;
      return lokal;
    };
    teile.laden = [](const std::filesystem::path&, const core::CancelEvent*) { return ton_von(16000); };
  }
  std::unique_ptr<SprecherBruecke> machen() {
    if (mit_cloud) {
      teile.cloud = [this] { return std::make_shared<FakeCloud>(zustimmung, cloud_schluessel, schluessel_gelesen); };
    }
    return std::make_unique<SprecherBruecke>(teile);
  }
};

// Waits until every worker of `b` has ended and its last event was handled.
inline bool ruhig(SprecherBruecke& b) {
  const bool ok = QTest::qWaitFor([&] { return b._faeden() == 0; }, 20000);
  QCoreApplication::sendPostedEvents();
  return ok;
}

inline QStringList codes(const QSignalSpy& spy, int spalte = 1) {
  QStringList l;
  for (const auto& args : spy) l << args.at(spalte).toString();
  return l;
}

}  // namespace quorvel::sprecher::qt::test

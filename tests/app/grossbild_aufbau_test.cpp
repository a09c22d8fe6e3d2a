#include <gtest/gtest.h>

#include <QEventLoop>

#include <thread>

#include "controller_fixture.h"
#include "update/update_grossbild/update_grossbild.h"

// The controller's full-window update picture: made at construction with the
// controller as its parent, or none with one line in the log.
namespace quorvel::start::testing_ctl {
namespace {

namespace fs = std::filesystem;

class GrossbildAufbau : public ControllerFixture {};

std::size_t vorkommen(const std::string& text, const std::string& was) {
  std::size_t n = 0;
  for (auto pos = text.find(was); pos != std::string::npos; pos = text.find(was, pos + 1)) ++n;
  return n;
}

TEST_F(GrossbildAufbau, ConstructionMakesThePictureWithTheControllerAsParent) {
  auto c = bauen();
  ASSERT_NE(c->update_grossbild(), nullptr);
  EXPECT_EQ(c->update_grossbild()->parent(), c.get());
  ASSERT_TRUE(c->bild_anfrage());

  // The request of an update worker asks the controller's main window; one
  // that is not built is not open, and the request does not build it.
  ASSERT_EQ(c->window()->hauptfenster_wenn_geladen(), nullptr);
  std::optional<fs::path> ergebnis = fs::path("nicht gefragt");
  QEventLoop schleife;
  std::thread arbeiter([&] {
    ergebnis = c->bild_anfrage()(::quorvel::testing::fresh_directory("grossbild"));
    QMetaObject::invokeMethod(&schleife, "quit", Qt::QueuedConnection);
  });
  schleife.exec();
  arbeiter.join();
  EXPECT_EQ(ergebnis, std::nullopt);
  EXPECT_EQ(c->window()->hauptfenster_wenn_geladen(), nullptr);
  EXPECT_NE(log().find("grosses bild: nicht geschrieben (Hauptfenster nicht offen), kleines Fenster"),
            std::string::npos)
      << log();
}

TEST_F(GrossbildAufbau, AFailingCreationLeavesNoneAndOneLine) {
  fs::remove(config::appdata_dir() / "quorvel.log");
  b.grossbild = [](update_grossbild::Grossbild::FensterHolen, QObject&,
                   std::shared_ptr<platform::Clock>) -> update_grossbild::Grossbild* { throw Fehlschlag(); };
  auto c = bauen();
  EXPECT_EQ(controller::Controller::laufend(), c.get());
  EXPECT_EQ(c->update_grossbild(), nullptr);
  EXPECT_FALSE(c->bild_anfrage());
  const std::string text = log();
  EXPECT_EQ(vorkommen(text, "update_grossbild"), 1u) << text;
  EXPECT_NE(text.find("] update_grossbild: quorvel::start::testing_ctl::Fehlschlag\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace quorvel::start::testing_ctl

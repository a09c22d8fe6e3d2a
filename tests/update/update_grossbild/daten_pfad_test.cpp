#include <gtest/gtest.h>

#include "../../models/app_update/app_update_fixture.h"
#include "test_files.h"
#include "update/update_grossbild/update_grossbild.h"

namespace quorvel::update_grossbild {
namespace {

namespace fs = std::filesystem;
using app_update::Json;

// The native display as far as the return side reads it: its root.
class Wurzelanzeige final : public update::NativeDisplay {
 public:
  explicit Wurzelanzeige(std::optional<fs::path> wurzel) : wurzel_(std::move(wurzel)) {}
  void publish(const Json&) override {}
  void attach(const Json&) override {}
  void start(const Json&) override {}
  void finish() override {}
  std::optional<fs::path> root() const override { return wurzel_; }

 private:
  std::optional<fs::path> wurzel_;
};

class DatenPfad : public app_update::testhilfe::AppUpdateTest {
 protected:
  void mit_wurzel(std::optional<fs::path> wurzel) {
    mit_anzeige = false;
    optionen.bridge = std::make_shared<Wurzelanzeige>(std::move(wurzel));
  }
  fs::path wurzel() { return work() / "update-display"; }
};

TEST_F(DatenPfad, TheDescriptionOfTheRunningJobIsFoundUnderTheDisplaysRoot) {
  dienst();
  const Json r = hinterlegen("1.0.60", "restart");
  const fs::path txt = wurzel() / r["id"].get<std::string>() / "uebergabe.txt";
  mit_wurzel(wurzel());
  auftrag("1.0.60");
  // The job's file is not there (yet).
  EXPECT_EQ(daten_pfad(*job), std::nullopt);
  testing::write_file(txt, "bild=x\n");
  EXPECT_EQ(daten_pfad(*job), txt);

  // A display without a root yet.
  mit_wurzel(std::nullopt);
  auftrag("1.0.60");
  EXPECT_EQ(daten_pfad(*job), std::nullopt);
}

TEST_F(DatenPfad, AJobWithoutAnIdHasNoDescription) {
  dienst();
  mit_wurzel(wurzel());
  auftrag("1.0.60");
  ASSERT_TRUE(job->job().empty());
  EXPECT_EQ(daten_pfad(*job), std::nullopt);
}

}  // namespace
}  // namespace quorvel::update_grossbild

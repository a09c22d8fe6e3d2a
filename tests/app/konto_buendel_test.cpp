// A recording start asks the account state several questions (whose
// recording, whose rescue folder); they share one reading of the file.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "account/account.h"
#include "account/kontoablage.h"
#include "core/atomic_file.h"
#include "core/file_ops.h"
#include "core/paths.h"
#include "start_fixture.h"

namespace quorvel::start::testing_ctl {
namespace {

class KontoBuendelTest : public StartFixture {
 protected:
  void SetUp() override {
    StartFixture::SetUp();
    paths::nutzerordner_vergessen();
  }
  void TearDown() override {
    file_ops::set_fault_injector({});
    StartFixture::TearDown();
    paths::nutzerordner_vergessen();
  }
};

TEST_F(KontoBuendelTest, ARecordingStartReadsTheAccountFileOnce) {
  bauen_mit(gewaehlt(usb, "Mikrofon (USB)"));
  // An unreadable file: outside a bundle no cache would spare a second read.
  const auto datei = kontoablage::ordner() / "account.bin";
  ASSERT_FALSE(atomic_file::replace(datei, "unlesbar"));
  ASSERT_FALSE(account::load_state_strict());
  std::atomic<int> lesungen{0};
  // Only the start's own reads: workers of the construction may read too.
  const auto start_faden = std::this_thread::get_id();
  file_ops::set_fault_injector([&](file_ops::Op op, const std::filesystem::path& ziel) {
    if (op == file_ops::Op::Read && ziel == datei && std::this_thread::get_id() == start_faden) ++lesungen;
    return std::error_code();
  });
  c->_start_recording();
  ASSERT_NE(c->recorder(), nullptr);
  EXPECT_EQ(lesungen.load(), 1);
}

}  // namespace
}  // namespace quorvel::start::testing_ctl

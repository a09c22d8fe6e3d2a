#include "core/atomic_file.h"
#include "core/file_ops.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "data_folders.h"
#include "test_files.h"

namespace quorvel::atomic_file {
namespace {

namespace fs = std::filesystem;
using quorvel::testing::read_file;
using quorvel::testing::write_file;

class PublishTest : public quorvel::testing::DataFolderTest {
 protected:
  void TearDown() override {
    set_fault_injector(nullptr);
    file_ops::set_fault_injector(nullptr);
    DataFolderTest::TearDown();
  }
  fs::path teil(const std::string& bytes, const std::string& name = ".teil") {
    fs::create_directories(work());
    write_file(work() / name, bytes);
    return work() / name;
  }
  std::function<fs::path(int)> folge() const {
    return [d = work()](int nr) { return d / ("out " + std::to_string(nr) + ".txt"); };
  }
};

TEST_F(PublishTest, TakesTheFirstFreeNameAndNeverReplaces) {
  const auto t = teil("neu");
  write_file(work() / "out 1.txt", "alt");
  fs::create_symlink(work() / "nirgends", work() / "out 2.txt");  // a broken link counts as taken
  fs::path aus;
  ASSERT_FALSE(publish_first_free(t, 1, 9, folge(), aus));
  EXPECT_EQ(aus, work() / "out 3.txt");
  EXPECT_EQ(read_file(aus), "neu");
  EXPECT_EQ(read_file(work() / "out 1.txt"), "alt");
  EXPECT_FALSE(fs::exists(t));
}

TEST_F(PublishTest, ANameTakenBetweenTestAndRenameGoesToTheNextNumber) {
  const auto t = teil("neu");
  // Another program creates the tested name just before our rename.
  file_ops::set_fault_injector([d = work()](file_ops::Op op, const fs::path&) -> std::error_code {
    if (op == file_ops::Op::Rename && !fs::exists(d / "out 1.txt")) write_file(d / "out 1.txt", "fremd");
    return {};
  });
  fs::path aus;
  ASSERT_FALSE(publish_first_free(t, 1, 9, folge(), aus));
  EXPECT_EQ(aus, work() / "out 2.txt");
  EXPECT_EQ(read_file(work() / "out 1.txt"), "fremd");
}

TEST_F(PublishTest, SkippedAndTakenNumbersEndInFileExistsWithThePartFileKept) {
  const auto t = teil("neu");
  write_file(work() / "out 2.txt", "alt");
  fs::path aus;
  const auto nur_zwei = [d = work()](int nr) { return nr == 2 ? d / "out 2.txt" : fs::path(); };
  EXPECT_EQ(publish_first_free(t, 1, 3, nur_zwei, aus), std::errc::file_exists);
  EXPECT_TRUE(fs::exists(t));
  EXPECT_TRUE(aus.empty());
}

TEST_F(PublishTest, AFailingFlushOrRenameKeepsThePartFile) {
  for (int welcher = 0; welcher < 2; ++welcher) {
    const auto t = teil("neu");
    set_fault_injector([&](Step step, const fs::path&) -> std::error_code {
      return welcher == 0 && step == Step::Flush ? std::make_error_code(std::errc::io_error) : std::error_code{};
    });
    file_ops::set_fault_injector([&](file_ops::Op op, const fs::path&) -> std::error_code {
      return welcher == 1 && op == file_ops::Op::Rename ? std::make_error_code(std::errc::no_space_on_device)
                                                        : std::error_code{};
    });
    fs::path aus;
    EXPECT_TRUE(publish_first_free(t, 1, 3, folge(), aus)) << welcher;
    EXPECT_TRUE(fs::exists(t));
    EXPECT_FALSE(fs::exists(work() / "out 1.txt"));
  }
}

TEST_F(PublishTest, TwoWritersRacingForOneNameGetTwoFiles) {
  const auto a = teil("a", ".a");
  const auto b = teil("b", ".b");
  fs::path aus_a, aus_b;
  std::error_code ec_a, ec_b;
  {
    std::jthread x([&] { ec_a = publish_first_free(a, 1, 9, folge(), aus_a); });
    std::jthread y([&] { ec_b = publish_first_free(b, 1, 9, folge(), aus_b); });
  }
  ASSERT_FALSE(ec_a);
  ASSERT_FALSE(ec_b);
  EXPECT_NE(aus_a, aus_b);
  EXPECT_EQ(read_file(aus_a), "a");
  EXPECT_EQ(read_file(aus_b), "b");
}

TEST_F(PublishTest, ExclusiveCreationRefusesAnExistingName) {
  const auto t = teil("da");
  EXPECT_EQ(create_exclusive(t), std::errc::file_exists);
  EXPECT_EQ(read_file(t), "da");
  EXPECT_FALSE(create_exclusive(work() / ".neu"));
  EXPECT_EQ(fs::file_size(work() / ".neu"), 0u);
  set_fault_injector([](Step, const fs::path&) { return std::make_error_code(std::errc::permission_denied); });
  EXPECT_EQ(create_exclusive(work() / ".nie"), std::errc::permission_denied);
  EXPECT_FALSE(fs::exists(work() / ".nie"));
}

}  // namespace
}  // namespace quorvel::atomic_file

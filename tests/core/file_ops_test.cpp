#include "core/file_ops.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "data_folders.h"
#include "test_files.h"

namespace quorvel::file_ops {
namespace {

namespace fs = std::filesystem;
using quorvel::testing::DataFolderTest;

class FileOpsTest : public DataFolderTest {
 protected:
  void TearDown() override {
    set_fault_injector({});
    DataFolderTest::TearDown();
  }
};

TEST_F(FileOpsTest, AppendCreatesThenExtends) {
  EXPECT_FALSE(file_ops::append(work() / "log", "eins\n"));
  EXPECT_FALSE(file_ops::append(work() / "log", "zwei\n"));
  EXPECT_EQ(testing::read_file(work() / "log"), "eins\nzwei\n");
  EXPECT_TRUE(file_ops::append(work() / "fehlt" / "log", "x"));
}

TEST_F(FileOpsTest, CreateDirectoriesAcceptsAFolderButNotAFile) {
  EXPECT_FALSE(file_ops::create_directories(work() / "a" / "b"));
  EXPECT_FALSE(file_ops::create_directories(work() / "a" / "b"));
  std::ofstream(work() / "datei") << "x";
  EXPECT_TRUE(file_ops::create_directories(work() / "datei"));
  EXPECT_TRUE(file_ops::create_directories(work() / "datei" / "unter"));
}

TEST_F(FileOpsTest, APrivateFolderIsTheUsersAloneAndNoLinkIsFollowed) {
  const auto modus = [](const fs::path& p) {
    struct stat st {};
    ::lstat(p.c_str(), &st);
    return st.st_mode & 07777;
  };
  const fs::path ordner = work() / "a" / "privat";
  EXPECT_FALSE(file_ops::create_private_directory(ordner));
  EXPECT_EQ(modus(ordner), 0700u);
  ::chmod(ordner.c_str(), 0777);
  EXPECT_FALSE(file_ops::create_private_directory(ordner));
  EXPECT_EQ(modus(ordner), 0700u) << "an existing folder is tightened";

  fs::create_directories(work() / "ziel");
  ::chmod((work() / "ziel").c_str(), 0755);
  fs::create_directory_symlink(work() / "ziel", work() / "link");
  EXPECT_TRUE(file_ops::create_private_directory(work() / "link"));
  EXPECT_EQ(modus(work() / "ziel"), 0755u);

  fs::create_directories(work() / "fremd");
  if (::chown((work() / "fremd").c_str(), ::geteuid() + 4711, ::getegid()) == 0) {
    EXPECT_EQ(file_ops::create_private_directory(work() / "fremd"), std::errc::operation_not_permitted);
  }
}

TEST_F(FileOpsTest, RenameRemoveCopy) {
  std::ofstream(work() / "a") << "A";
  std::ofstream(work() / "b") << "B";
  EXPECT_FALSE(file_ops::copy_file(work() / "a", work() / "c"));
  EXPECT_TRUE(file_ops::copy_file(work() / "b", work() / "c"));  // never overwritten by default
  EXPECT_EQ(testing::read_file(work() / "c"), "A");
  EXPECT_FALSE(file_ops::copy_file(work() / "b", work() / "c", Existing::Replace));
  EXPECT_EQ(testing::read_file(work() / "c"), "B");
  EXPECT_FALSE(file_ops::rename(work() / "a", work() / "b"));
  EXPECT_EQ(testing::read_file(work() / "b"), "A");
  EXPECT_FALSE(file_ops::remove(work() / "b"));
  EXPECT_TRUE(file_ops::remove(work() / "b"));
  fs::create_directories(work() / "baum" / "ast");
  EXPECT_TRUE(file_ops::remove(work() / "baum"));  // not empty
  EXPECT_FALSE(file_ops::remove_all(work() / "baum"));
  EXPECT_FALSE(fs::exists(work() / "baum"));
}

TEST_F(FileOpsTest, RemoveAllTakesLinksAsLinks) {
  fs::create_directories(work() / "ziel");
  std::ofstream(work() / "ziel" / "bleibt") << "x";
  fs::create_directories(work() / "baum");
  fs::create_directory_symlink(work() / "ziel", work() / "baum" / "link");
  EXPECT_FALSE(file_ops::remove_all(work() / "baum"));
  EXPECT_TRUE(fs::exists(work() / "ziel" / "bleibt"));
}

TEST_F(FileOpsTest, FaultSeamFailsTheNamedOperationOnly) {
  set_fault_injector([](Op op, const fs::path&) {
    return op == Op::CreateDirectories ? std::make_error_code(std::errc::permission_denied)
                                       : std::error_code{};
  });
  EXPECT_EQ(file_ops::create_directories(work() / "x"), std::errc::permission_denied);
  EXPECT_FALSE(fs::exists(work() / "x"));
  EXPECT_FALSE(file_ops::append(work() / "y", "z"));
}

TEST_F(FileOpsTest, ReadAndDurableAppend) {
  std::string inhalt = "bleibt";
  EXPECT_EQ(file_ops::read(work() / "fehlt", inhalt), std::errc::no_such_file_or_directory);
  EXPECT_EQ(inhalt, "bleibt");
  EXPECT_EQ(file_ops::read(work(), inhalt), std::errc::is_a_directory);
  EXPECT_FALSE(file_ops::append(work() / "log", "a\n", false));
  EXPECT_FALSE(file_ops::append(work() / "log", "b\n", true));
  EXPECT_FALSE(file_ops::read(work() / "log", inhalt));
  EXPECT_EQ(inhalt, "a\nb\n");
  EXPECT_TRUE(file_ops::append(work() / "fehlt" / "log", "x", false));
}

TEST_F(FileOpsTest, RenameNoReplaceNeverReplaces) {
  quorvel::testing::write_file(work() / "a", "A");
  quorvel::testing::write_file(work() / "b", "B");
  EXPECT_EQ(file_ops::rename_no_replace(work() / "a", work() / "b"), std::errc::file_exists);
  EXPECT_EQ(quorvel::testing::read_file(work() / "b"), "B");
  EXPECT_FALSE(file_ops::rename_no_replace(work() / "a", work() / "c"));
  EXPECT_EQ(quorvel::testing::read_file(work() / "c"), "A");
  EXPECT_FALSE(file_ops::remove(work() / "c"));
  EXPECT_FALSE(file_ops::create_directories(work() / "x" / "y"));
  EXPECT_TRUE(file_ops::create_directories(work() / "b"));  // a file is in the way
}

TEST_F(FileOpsTest, HardLinkAndNewFileNeverReplace) {
  quorvel::testing::write_file(work() / "a", "A");
  quorvel::testing::write_file(work() / "b", "B");
  EXPECT_EQ(file_ops::hard_link(work() / "a", work() / "b"), std::errc::file_exists);
  EXPECT_FALSE(file_ops::hard_link(work() / "a", work() / "c"));
  EXPECT_EQ(fs::hard_link_count(work() / "a"), 2u);
  bool created = true;
  EXPECT_EQ(file_ops::write_new(work() / "b", "neu", true, created), std::errc::file_exists);
  EXPECT_FALSE(created);
  EXPECT_EQ(quorvel::testing::read_file(work() / "b"), "B");
  // A dangling link counts as taken: nothing is written through it.
  fs::create_symlink(work() / "ziel", work() / "link");
  EXPECT_EQ(file_ops::write_new(work() / "link", "x", false, created), std::errc::file_exists);
  EXPECT_FALSE(fs::exists(work() / "ziel"));
  EXPECT_FALSE(file_ops::write_new(work() / "d", "D", true, created));
  EXPECT_TRUE(created);
  EXPECT_EQ(quorvel::testing::read_file(work() / "d"), "D");
  // The seam's second look comes after the creation: the caller learns
  // that a file stands.
  int blicke = 0;
  set_fault_injector([&](Op op, const fs::path&) {
    if (op == Op::Link) return std::make_error_code(std::errc::operation_not_permitted);
    return op == Op::Write && ++blicke == 2 ? std::make_error_code(std::errc::no_space_on_device) : std::error_code{};
  });
  EXPECT_EQ(file_ops::write_new(work() / "e", "E", true, created), std::errc::no_space_on_device);
  EXPECT_TRUE(created);
  EXPECT_EQ(file_ops::hard_link(work() / "a", work() / "f"), std::errc::operation_not_permitted);
  EXPECT_FALSE(fs::exists(work() / "f"));
}

TEST_F(FileOpsTest, InjectedAppendFailureWritesNothing) {
  file_ops::set_fault_injector([](Op s, const fs::path&) {
    return s == Op::Append ? std::make_error_code(std::errc::no_space_on_device) : std::error_code();
  });
  EXPECT_EQ(file_ops::append(work() / "log", "x", false), std::errc::no_space_on_device);
  EXPECT_FALSE(fs::exists(work() / "log"));
}

TEST_F(FileOpsTest, AWriterEmptiesOrAppendsAndAnInjectedBlockFailureKeepsWhatWasWritten) {
  Writer writer;
  ASSERT_FALSE(writer.open(work() / "teil", false));
  EXPECT_FALSE(writer.write("abc"));
  EXPECT_FALSE(writer.close());
  ASSERT_FALSE(writer.open(work() / "teil", true));
  int blocks = 0;
  file_ops::set_fault_injector([&](Op op, const fs::path&) {
    return op == Op::Write && ++blocks == 2 ? std::make_error_code(std::errc::no_space_on_device)
                                            : std::error_code();
  });
  EXPECT_FALSE(writer.write("de"));
  EXPECT_EQ(writer.write("fg"), std::errc::no_space_on_device);
  EXPECT_FALSE(writer.close());
  EXPECT_EQ(testing::read_file(work() / "teil"), "abcde");
  file_ops::set_fault_injector({});
  ASSERT_FALSE(writer.open(work() / "teil", false));
  EXPECT_FALSE(writer.close());
  EXPECT_EQ(fs::file_size(work() / "teil"), 0u);
  EXPECT_TRUE(writer.open(work() / "fehlt" / "teil", false));
}

TEST(FileOpsReasonTest, KindMessageAndOptionalPath) {
  auto ec = std::make_error_code(std::errc::not_a_directory);
  EXPECT_EQ(reason(ec), "ENOTDIR: Not a directory");
  EXPECT_EQ(reason(ec, "/a/b"), "ENOTDIR: Not a directory [20]: /a/b");
  EXPECT_EQ(reason(std::make_error_code(std::io_errc::stream)).rfind("OSError: ", 0), 0u);
}

}  // namespace
}  // namespace quorvel::file_ops

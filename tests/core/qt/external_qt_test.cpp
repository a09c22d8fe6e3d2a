#include "core/qt/external_qt.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <fstream>
#include <system_error>

#include "data_folders.h"
#include "fake_dll_search.h"
#include "platform/windows_error.h"

namespace quorvel::external_qt {
namespace {

namespace fs = std::filesystem;
using Env = std::vector<std::pair<std::string, std::string>>;

// Records what a set-up would do; the engine of a QML window as far as the
// package step touches it.
struct FakeEngine {
  QStringList imports{QStringLiteral("old")};
  QStringList plugins{QStringLiteral("old")};
  void setImportPathList(const QStringList& list) { imports = list; }
  void setPluginPathList(const QStringList& list) { plugins = list; }
};

class ExternalQt : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    app_ = work() / "app";
    for (std::string_view entry : ERFORDERLICH) write(app_ / PAKET / entry);
  }

  static void write(const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "x";
  }

  Paket paket(bool gepackt = false, bool qt_gestartet = false) {
    return Paket(Umfeld{gepackt, &kernel_, [qt_gestartet] { return qt_gestartet; },
                        [this](const char* name, const std::string& value) {
                          env_.emplace_back(name, value);
                        }});
  }

  fs::path package() const { return fs::weakly_canonical(app_) / PAKET; }

  // The message of the runtime_error that initialize raises.
  std::string failure(Paket& p, const std::optional<fs::path>& root) {
    try {
      p.initialize(root);
    } catch (const std::runtime_error& error) {
      return error.what();
    }
    return "no error";
  }

  void expect_nothing_changed(const Paket& p) {
    EXPECT_FALSE(p.package());
    EXPECT_TRUE(env_.empty());
  }

  fs::path app_;
  testing::FakeDllSearch kernel_;
  Env env_;
};

TEST_F(ExternalQt, DevelopmentRunWithoutRootChangesNothing) {
  Paket p = paket();
  EXPECT_FALSE(p.initialize());
  expect_nothing_changed(p);
  EXPECT_TRUE(kernel_.calls.empty());
  int argc = 1;
  char name[] = "test";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  QStringList before = QCoreApplication::libraryPaths();
  FakeEngine engine;
  EXPECT_FALSE(p.configure(engine));
  EXPECT_EQ(QCoreApplication::libraryPaths(), before);
  EXPECT_EQ(engine.imports, QStringList{QStringLiteral("old")});
}

TEST_F(ExternalQt, PreparesSearchAndEnvironmentOnce) {
  Paket p = paket();
  ASSERT_TRUE(p.initialize(app_));
  fs::path pkg = package();
  EXPECT_EQ(kernel_.calls, (std::vector<std::string>{"set 4096", "add " + (pkg / "qt").string()}));
  EXPECT_EQ(env_, (Env{{"QT_PLUGIN_PATH", (pkg / "qt/plugins").string()},
                       {"QT_QPA_PLATFORM_PLUGIN_PATH", (pkg / "qt/plugins/platforms").string()},
                       {"QML_IMPORT_PATH", (pkg / "qt/qml").string()},
                       {"QML2_IMPORT_PATH", (pkg / "qt/qml").string()}}));
  EXPECT_EQ(p.package(), pkg);
  EXPECT_EQ(p.dll_handles().size(), 1u);

  fs::remove(app_ / PAKET / ERFORDERLICH[0]);  // not checked again
  EXPECT_TRUE(p.initialize(app_));
  EXPECT_EQ(kernel_.calls.size(), 2u);
  fs::path other = work() / "other";
  for (std::string_view entry : ERFORDERLICH) write(other / PAKET / entry);
  EXPECT_EQ(failure(p, other), "Qt package already initialized for another application");
}

TEST_F(ExternalQt, PackagedBuildUsesTheProgramFolder) {
  Paket p = paket(true);
  // Without a root the program folder counts; this one holds no package.
  EXPECT_EQ(failure(p, std::nullopt), "External Qt package is missing or has an invalid path: " +
                                          std::string(ERFORDERLICH[0]));
}

TEST_F(ExternalQt, TooLateOnceQtHasStarted) {
  Paket p = paket(false, true);
  EXPECT_EQ(failure(p, app_), "External Qt must be initialized before all Qt imports");
  expect_nothing_changed(p);
  EXPECT_TRUE(kernel_.calls.empty());
}

TEST_F(ExternalQt, NamesTheFirstMissingOrMisplacedFile) {
  const std::string prefix = "External Qt package is missing or has an invalid path: ";
  {
    fs::remove(app_ / PAKET / ERFORDERLICH[1]);
    Paket p = paket();
    EXPECT_EQ(failure(p, app_), prefix + std::string(ERFORDERLICH[1]));
    expect_nothing_changed(p);
  }
  {
    fs::create_directories(app_ / PAKET / ERFORDERLICH[1]);  // a folder is no file
    Paket p = paket();
    EXPECT_EQ(failure(p, app_), prefix + std::string(ERFORDERLICH[1]));
    fs::remove(app_ / PAKET / ERFORDERLICH[1]);
  }
  {
    write(work() / "outside" / "plugin");
    fs::create_symlink(work() / "outside" / "plugin", app_ / PAKET / ERFORDERLICH[1]);
    Paket p = paket();
    EXPECT_EQ(failure(p, app_), prefix + std::string(ERFORDERLICH[1]));
  }
  EXPECT_TRUE(kernel_.calls.empty());
}

TEST_F(ExternalQt, PackageFolderLinkedElsewhereFailsAtTheFirstFile) {
  fs::path elsewhere = work() / "elsewhere";
  fs::create_directories(elsewhere);
  fs::rename(app_ / PAKET, elsewhere / PAKET);
  fs::create_directory_symlink(elsewhere / PAKET, app_ / PAKET);
  Paket p = paket();
  EXPECT_EQ(failure(p, app_), "External Qt package is missing or has an invalid path: " +
                                  std::string(ERFORDERLICH[0]));
}

TEST_F(ExternalQt, OpensslFolderIsAddedWhenItLiesInside) {
  fs::create_directories(app_ / PAKET / "qt/openssl");
  Paket p = paket();
  ASSERT_TRUE(p.initialize(app_));
  EXPECT_EQ(kernel_.calls.back(), "add " + (package() / "qt/openssl").string());
  EXPECT_EQ(p.dll_handles().size(), 2u);
}

TEST_F(ExternalQt, OpensslFolderLinkedOutsideIsRefused) {
  fs::create_directories(work() / "foreign-openssl");
  fs::create_directory_symlink(work() / "foreign-openssl", app_ / PAKET / "qt/openssl");
  Paket p = paket();
  EXPECT_EQ(failure(p, app_), "Invalid external Qt OpenSSL directory");
  expect_nothing_changed(p);
}

TEST_F(ExternalQt, RefusedSearchRaisesTheWindowsError) {
  kernel_.set_default_fails = true;
  Paket p = paket();
  try {
    p.initialize(app_);
    FAIL() << "no error";
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code(), platform::windows_error(platform::ERROR_ACCESS_DENIED));
  }
  EXPECT_EQ(kernel_.calls, std::vector<std::string>{"set 4096"});
  expect_nothing_changed(p);
}

TEST_F(ExternalQt, FolderThatCannotBeAddedTakesTheEarlierOnesOut) {
  fs::create_directories(app_ / PAKET / "qt/openssl");
  kernel_.add_fails_at = 2;
  Paket p = paket();
  EXPECT_THROW(p.initialize(app_), std::system_error);
  EXPECT_EQ(kernel_.calls.back(), "remove 101");
  expect_nothing_changed(p);
}

TEST_F(ExternalQt, ConfigurePinsQtAndEnginePaths) {
  Paket p = paket();
  ASSERT_TRUE(p.initialize(app_));
  EXPECT_THROW(p.configure(), std::runtime_error);
  int argc = 1;
  char name[] = "test";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  FakeEngine engine;
  ASSERT_TRUE(p.configure(engine));
  QString plugins = QString::fromStdString((package() / "qt/plugins").string());
  EXPECT_EQ(QCoreApplication::libraryPaths(), QStringList{plugins});
  EXPECT_EQ(engine.imports, (QStringList{QString::fromStdString((package() / "qt/qml").string()),
                                         QStringLiteral("qrc:/qt-project.org/imports"),
                                         QStringLiteral("qrc:/qt/qml")}));
  EXPECT_EQ(engine.plugins, QStringList{QStringLiteral(".")});
}

}  // namespace
}  // namespace quorvel::external_qt

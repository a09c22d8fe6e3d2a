#include "core/qt/external_qt.h"

#include <QCoreApplication>

#include <algorithm>
#include <stdexcept>
#include <system_error>

#include "platform/windows_error.h"

namespace quorvel::external_qt {

namespace fs = std::filesystem;

const std::array<std::string_view, 3> ERFORDERLICH{
#ifdef _WIN32
    "qt/Qt6Core.dll",
    "qt/plugins/platforms/qwindows.dll",
#else
    "qt/libQt6Core.so.6",
    "qt/plugins/platforms/libqxcb.so",
#endif
    "qt/qml/QtQuick/Controls/qmldir",
};

namespace {

const fs::path QT = "qt";
const fs::path PLUGINS = fs::path("qt") / "plugins";
const fs::path PLATFORMS = fs::path("qt") / "plugins" / "platforms";
const fs::path QML = fs::path("qt") / "qml";
const fs::path OPENSSL = fs::path("qt") / "openssl";

QString path_text(const fs::path& path) { return QString::fromStdU16String(path.u16string()); }

bool lies_inside(const fs::path& path, const fs::path& folder) {
  return std::mismatch(folder.begin(), folder.end(), path.begin(), path.end()).first == folder.end();
}

fs::path resolved(const fs::path& path) { return fs::weakly_canonical(fs::absolute(path)); }

void check_required_files(const fs::path& package) {
  for (std::string_view entry : ERFORDERLICH) {
    fs::path file = package / entry;
    std::error_code ec;
    if (!fs::is_regular_file(file, ec) || !lies_inside(resolved(file), package)) {
      throw std::runtime_error("External Qt package is missing or has an invalid path: " +
                               std::string(entry));
    }
  }
  if (resolved(package) != package) {
    throw std::runtime_error("External Qt package must be inside the application directory");
  }
}

std::vector<fs::path> dll_folders(const fs::path& package) {
  std::vector<fs::path> folders{package / QT};
  fs::path openssl = package / OPENSSL;
  std::error_code ec;
  if (fs::is_directory(openssl, ec)) {
    if (!lies_inside(resolved(openssl), package)) {
      throw std::runtime_error("Invalid external Qt OpenSSL directory");
    }
    folders.push_back(openssl);
  }
  return folders;
}

void raise_windows_error(const platform::Result<bool>& result, const char* call) {
  throw std::system_error(platform::windows_error(result.last_error), call);
}

}  // namespace

std::vector<platform::DllDirectoryCookie> windows_search(const std::vector<fs::path>& directories,
                                                         platform::DllSearch& kernel) {
  auto restricted = kernel.SetDefaultDllDirectories(platform::LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
  if (!restricted.value) raise_windows_error(restricted, "SetDefaultDllDirectories");
  std::vector<platform::DllDirectoryCookie> handles;
  try {
    for (const auto& directory : directories) {
      auto added = kernel.AddDllDirectory(directory);
      if (!added.ok() || added.value == 0) {
        throw std::system_error(platform::windows_error(added.last_error), "AddDllDirectory");
      }
      handles.push_back(added.value);
    }
  } catch (...) {
    for (auto handle : handles) kernel.RemoveDllDirectory(handle);
    throw;
  }
  return handles;
}

Paket::Paket(Umfeld umfeld) : umfeld_(std::move(umfeld)) {
  if (!umfeld_.qt_gestartet) {
    umfeld_.qt_gestartet = [] { return QCoreApplication::instance() != nullptr; };
  }
  if (!umfeld_.umgebung_setzen) {
    umfeld_.umgebung_setzen = [](const char* name, const std::string& value) {
      qputenv(name, QByteArray::fromStdString(value));
    };
  }
}

bool Paket::initialize(const std::optional<fs::path>& root) {
  if (!root && !umfeld_.gepackt) return false;
  fs::path package = resolved(root ? *root : paths::app_root()) / PAKET;
  if (package_) {
    if (*package_ == package) return true;
    throw std::runtime_error("Qt package already initialized for another application");
  }
  if (umfeld_.qt_gestartet()) {
    throw std::runtime_error("External Qt must be initialized before all Qt imports");
  }
  check_required_files(package);
  auto folders = dll_folders(package);
  auto handles = windows_search(folders, umfeld_.kernel ? *umfeld_.kernel : platform::dll_search());
  fs::path qml = package / QML;
  umfeld_.umgebung_setzen("QT_PLUGIN_PATH", (package / PLUGINS).string());
  umfeld_.umgebung_setzen("QT_QPA_PLATFORM_PLUGIN_PATH", (package / PLATFORMS).string());
  umfeld_.umgebung_setzen("QML_IMPORT_PATH", qml.string());
  umfeld_.umgebung_setzen("QML2_IMPORT_PATH", qml.string());
  dll_handles_ = std::move(handles);
  package_ = package;
  return true;
}

bool Paket::configure() {
  if (!package_) return false;
  if (!QCoreApplication::instance()) {
    throw std::runtime_error("Qt application must exist before path configuration");
  }
  QCoreApplication::setLibraryPaths({path_text(*package_ / PLUGINS)});
  return true;
}

QStringList Paket::engine_imports() const {
  return {path_text(*package_ / QML), QStringLiteral("qrc:/qt-project.org/imports"),
          QStringLiteral("qrc:/qt/qml")};
}

Paket& prozess() {
  static Paket paket;
  return paket;
}

}  // namespace quorvel::external_qt

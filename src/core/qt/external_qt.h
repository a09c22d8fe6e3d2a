#pragma once

#include <QStringList>

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/paths.h"
#include "platform/dll_search.h"

// The packaged program loads Qt from a replaceable package, the folder
// "external-qt" in the program folder (the LGPL lets a user swap these Qt
// modules). This only selects locations: it checks that the package is
// complete and lies inside the program folder, makes the system load its
// libraries from there and pins Qt's plug-in and QML search to it. No
// checksum is checked at run time; the build tools vouch for the package.
//
// `initialize` runs once before Qt starts; `configure` after the Qt
// application exists, and again for every QML engine.
namespace quorvel::external_qt {

inline constexpr std::string_view PAKET = "external-qt";

// The files a usable package holds, relative to the package folder, in the
// order they are checked. The program links Qt directly: there is no binding
// layer whose entry files would come first.
extern const std::array<std::string_view, 3> ERFORDERLICH;

// What initialize touches outside its own state.
struct Umfeld {
  bool gepackt = paths::is_frozen();
  platform::DllSearch* kernel = nullptr;  // default: the process's own
  // Has Qt started in this process already? Default: a Qt application exists
  // (the libraries are mapped at process start, but Qt reads its paths only
  // when the application object is made).
  std::function<bool()> qt_gestartet;
  // Sets one of Qt's environment variables; default: the process environment.
  std::function<void(const char* name, const std::string& value)> umgebung_setzen;
};

// The folders added to the search and kept until the process ends. Raises
// std::system_error with the Windows error when the system refuses; a folder
// that cannot be added takes every folder added before it out again.
std::vector<platform::DllDirectoryCookie> windows_search(
    const std::vector<std::filesystem::path>& directories, platform::DllSearch& kernel);

class Paket {
 public:
  explicit Paket(Umfeld umfeld = {});

  // False when no `root` is given outside the packaged build (nothing
  // changes); true when the package is prepared, also again for the same
  // folder. With `root`, that folder is the program folder. Raises
  // std::runtime_error with a fixed message when the package is unusable or
  // Qt has started already, std::system_error when the search is refused.
  bool initialize(const std::optional<std::filesystem::path>& root = std::nullopt);

  // False before a successful initialize; raises std::runtime_error before
  // the Qt application exists. Pins the application's library paths.
  bool configure();

  // Also pins the engine's import and plug-in paths (a QQmlEngine, or
  // anything with setImportPathList and setPluginPathList).
  template <class Engine>
  bool configure(Engine& engine) {
    if (!configure()) return false;
    engine.setImportPathList(engine_imports());
    engine.setPluginPathList({QStringLiteral(".")});
    return true;
  }

  const std::optional<std::filesystem::path>& package() const { return package_; }
  const std::vector<platform::DllDirectoryCookie>& dll_handles() const { return dll_handles_; }

 private:
  QStringList engine_imports() const;

  Umfeld umfeld_;
  std::optional<std::filesystem::path> package_;
  std::vector<platform::DllDirectoryCookie> dll_handles_;
};

// The process's one package; used from the main thread only.
Paket& prozess();

inline bool initialize(const std::optional<std::filesystem::path>& root = std::nullopt) {
  return prozess().initialize(root);
}
inline bool configure() { return prozess().configure(); }
template <class Engine>
bool configure(Engine& engine) {
  return prozess().configure(engine);
}

}  // namespace quorvel::external_qt

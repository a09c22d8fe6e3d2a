#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

// The data folders of a bench process: a fresh folder below the system's
// temporary one, with every folder variable the program reads pointing into
// it, and the offscreen Qt platform. Made before anything asks for a folder
// (a static object), removed when the run ends.
namespace quorvel::bench {

struct DatenOrdner {
  explicit DatenOrdner(const std::string& name) {
    std::string muster = (std::filesystem::temp_directory_path() / ("quorvel-" + name + "-XXXXXX")).string();
    wurzel = ::mkdtemp(muster.data());
    for (const char* variable : {"HOME", "APPDATA", "LOCALAPPDATA", "PROGRAMDATA", "USERPROFILE", "XDG_CONFIG_HOME",
                                 "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
      std::filesystem::create_directories(wurzel / variable);
      ::setenv(variable, (wurzel / variable).c_str(), 1);
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  ~DatenOrdner() {
    std::error_code ec;
    std::filesystem::remove_all(wurzel, ec);
  }
  DatenOrdner(const DatenOrdner&) = delete;
  DatenOrdner& operator=(const DatenOrdner&) = delete;
  std::filesystem::path wurzel;
};

}  // namespace quorvel::bench

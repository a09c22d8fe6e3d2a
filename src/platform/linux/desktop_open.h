#pragma once

#include <filesystem>
#include <string>

// Opening links, files and folders with the desktop's handler: xdg-open
// with the target as its one argument (never through a shell), else the
// desktop portal's OpenURI; showing a file in its folder through the file
// manager's ShowItems on the session bus, else opening the folder.
namespace quorvel::platform::linux_desktop {

// The file URI of an absolute path, every byte but the unreserved ones and
// "/" percent-encoded.
std::string file_uri(const std::string& path);

class DesktopOpener {
 public:
  // `handler`: the xdg-open to start (absent: the portal only);
  // `session_bus`: the bus of the portal and the file manager.
  DesktopOpener(std::filesystem::path handler, std::string session_bus);

  // True when the handler was started or the portal took the target.
  bool open(const std::string& target);
  // True when the file manager took the file, or its folder was opened.
  bool show_in_folder(const std::string& file);

 private:
  bool portal_open(const std::string& uri);

  std::filesystem::path handler_;
  std::string bus_;
};

}  // namespace quorvel::platform::linux_desktop

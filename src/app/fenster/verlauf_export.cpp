#include "app/fenster/verlauf_export.h"

#include <system_error>

#include "app/fenster/downloads_ordner.h"
#include "core/branding.h"
#include "core/text/utf8_text.h"

namespace quorvel::start {

std::optional<std::string> export_schluessel(std::string_view fmt) {
  std::string key = text::lower_utf8(fmt.empty() ? std::string_view("txt") : fmt);
  key.erase(0, key.find_first_not_of('.'));
  for (const char* erlaubt : {"txt", "csv", "md", "markdown"})
    if (key == erlaubt) return key;
  return std::nullopt;
}

std::filesystem::path export_ordner() {
  const std::filesystem::path downloads = _downloads_dir();
  const std::filesystem::path ordner = downloads / branding::APP_NAME;
  std::error_code fehler;
  std::filesystem::create_directories(ordner, fehler);
  if (fehler || !std::filesystem::is_directory(ordner, fehler)) return downloads;
  return ordner;
}

std::filesystem::path export_datei(const std::filesystem::path& ordner, const std::string& schluessel) {
  return ordner / ("quorvel-verlauf." + schluessel);
}

}  // namespace quorvel::start

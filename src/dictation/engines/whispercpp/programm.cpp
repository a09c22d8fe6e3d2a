#include "dictation/engines/whispercpp/programm.h"

#include "core/zufall.h"

namespace quorvel::whispercpp {

bool ist_ladercode(std::int64_t code) {
  auto roh = static_cast<std::uint32_t>(code & 0xFFFFFFFF);
  return roh == LADER_FEHLT_DLL || roh == LADER_INIT_FEHLER || roh == LADER_KEIN_EINSPRUNG;
}

std::vector<std::string> befehlszeile(const Startwerte& w) {
  std::vector<std::string> args{"-m", w.model, "--host", w.host, "--port", std::to_string(w.port)};
  if (!w.pfad.empty()) {
    args.push_back("--request-path");
    args.push_back(w.pfad);
  }
  for (const auto& a : {std::string("-l"), w.language, std::string("-t"), std::to_string(w.threads),
                        std::string("--split-on-word")}) {
    args.push_back(a);
  }
  return args;
}

std::string inference_url(const std::string& host, int port, const std::string& pfad) {
  return "http://" + host + ":" + std::to_string(port) + pfad + "/inference";
}

std::string geheimnis() { return zufall::hex(16); }

std::string geheimer_pfad() { return "/" + geheimnis(); }

bool ist_vulkan_build(const std::filesystem::path& exe) {
  std::error_code ec;
  return std::filesystem::is_regular_file(exe.parent_path() / "ggml-vulkan.dll", ec);
}

}  // namespace quorvel::whispercpp

// Stands in for whisper-server: reads its script from the file after -m,
// writes the command line it got beside the script, and serves /inference
// below --request-path on --port.
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
  std::string modell, praefix;
  int port = 0;
  std::vector<std::string> args(argv + 1, argv + argc);
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == "-m") modell = args[i + 1];
    if (args[i] == "--port") port = std::stoi(args[i + 1]);
    if (args[i] == "--request-path") praefix = args[i + 1];
  }
  std::ifstream in(modell);
  std::stringstream inhalt;
  inhalt << in.rdbuf();
  auto skript = nlohmann::json::parse(inhalt.str(), nullptr, false);
  if (skript.is_discarded()) return 90;
  if (skript.is_null()) skript = nlohmann::json::object();
  {
    std::ofstream aus(modell + ".args." + std::to_string(::getpid()));
    for (const auto& a : args) aus << a << "\n";
  }
  for (const auto& zeile : skript.value("zeilen", nlohmann::json::array())) std::cout << zeile.get<std::string>() << "\n";
  std::cout.flush();
  std::this_thread::sleep_for(std::chrono::milliseconds(skript.value("vor_bind_ms", 0)));
  if (skript.contains("exit")) return skript["exit"].get<int>();
  if (skript.value("nie_binden", false)) {
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  httplib::Server server;
  server.Post(praefix + "/inference", [&](const httplib::Request& req, httplib::Response& res) {
    {
      // One line per request: the form as the server understood it.
      nlohmann::json gesehen{{"typ", req.get_header_value("Content-Type")}, {"felder", nlohmann::json::object()}};
      for (const auto& [name, teil] : req.files) {
        if (name == "file") {
          gesehen["datei"] = {{"name", teil.filename}, {"typ", teil.content_type}, {"bytes", teil.content.size()}};
        } else {
          gesehen["felder"][name] = teil.content;
        }
      }
      std::ofstream aus(modell + ".anfrage." + std::to_string(::getpid()), std::ios::app);
      aus << gesehen.dump() << "\n";
    }
    if (skript.value("beenden_bei_anfrage", false)) _exit(7);
    res.status = skript.value("status", 200);
    res.set_content(skript.value("antwort", std::string(R"({"text": " hallo ", "segments": []})")), "application/json");
  });
  if (!server.bind_to_port("127.0.0.1", port)) return 98;
  server.listen_after_bind();
  return 0;
}

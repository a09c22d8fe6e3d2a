#include "app/start/fehler.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "core/call_stack.h"
#include "core/modul_register.h"
#include "core/wurfstelle.h"

namespace quorvel::start {
namespace {

std::string entwirrt(const char* name) { return call_stack::demangle(name); }

std::string als_text(const std::vector<std::string>& zeilen) {
  std::string text;
  for (auto it = zeilen.rbegin(); it != zeilen.rend(); ++it) text += *it + "\n";
  return text;
}

std::string stapel_hier() {
  std::vector<std::string> zeilen;
  call_stack::walk([&](const call_stack::Frame& f) {
    // The frames of this very file only show how the chain was read.
    if (f.file.ends_with("app/start/fehler.cpp")) return true;
    zeilen.push_back("  " + call_stack::describe(f));
    return true;
  });
  return als_text(zeilen);
}

// The chain at the throw, when it was noted; looked up only now.
std::string stapel_des_wurfs(const std::exception_ptr& fehler) {
  const auto pcs = wurfstelle::adressen(fehler);
  if (pcs.empty()) return {};
  std::vector<std::string> zeilen;
  for (const auto& f : call_stack::frames_of(pcs)) {
    // How the throw was noted, not where it happened.
    if (f.file.ends_with("core/wurfstelle.cpp") || f.file.ends_with("core/call_stack.cpp")) continue;
    zeilen.push_back("  " + call_stack::describe(f));
  }
  return als_text(zeilen);
}

void systemfehler_merken(Fehler& f, const std::error_code& code) {
  f.errno_wert = code.value();
  f.zugriff_verweigert = code == std::errc::permission_denied;
  f.datei_fehlt = code == std::errc::no_such_file_or_directory;
}

}  // namespace

std::string art_von(const std::exception& e) { return entwirrt(typeid(e).name()); }

std::string art_des_fehlers(std::exception_ptr fehler) {
  if (!fehler) return "-";
  try {
    std::rethrow_exception(fehler);
  } catch (const std::exception& e) {
    return art_von(e);
  } catch (...) {
    return "unbekannt";
  }
}

Fehler beschreibe(std::exception_ptr fehler) noexcept {
  Fehler f;
  try {
    f.stapel = stapel_des_wurfs(fehler);
    if (f.stapel.empty()) f.stapel = stapel_hier();
    std::rethrow_exception(fehler);
  } catch (const modul_register::ModulFehlt& e) {
    f.art = art_von(e);
    f.text = e.what();
    f.modul_fehlt = true;
  } catch (const std::system_error& e) {
    f.art = art_von(e);
    f.text = e.what();
    systemfehler_merken(f, e.code());
  } catch (const std::exception& e) {
    f.art = art_von(e);
    f.text = e.what();
  } catch (...) {
    f.art = "unbekannt";
  }
  return f;
}

std::string bericht(const Fehler& fehler) {
  return "Traceback (most recent call last):\n" + fehler.stapel + fehler.art + ": " + fehler.text + "\n";
}

}  // namespace quorvel::start

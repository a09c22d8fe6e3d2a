#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeindex>

// The registry of named modules: each name has an object, or a loader that
// makes it on the first request. A loader runs at most once at a time per
// name; concurrent first requests wait for it and all get the same object. A
// loader that fails registers nothing, so the next request tries again and
// meets the same error.
namespace quorvel::modul_register {

// A registered module: the object and its type.
struct Modul {
  std::shared_ptr<void> objekt;
  std::type_index typ = typeid(void);
};

// No module and no loader of that name.
class ModulFehlt : public std::runtime_error {
 public:
  explicit ModulFehlt(std::string_view name);
};

// A module asked for as a type it was not registered with.
class FalscherTyp : public std::logic_error {
 public:
  explicit FalscherTyp(std::string_view name);
};

using Lader = std::function<Modul()>;

template <class T>
Modul als_modul(std::shared_ptr<T> objekt) {
  return {std::static_pointer_cast<void>(std::move(objekt)), typeid(T)};
}

template <class T>
std::shared_ptr<T> als(const Modul& modul, std::string_view name) {
  if (modul.typ != typeid(T)) throw FalscherTyp(name);
  return std::static_pointer_cast<T>(modul.objekt);
}

class Register {
 public:
  // Names the loader of a module; an existing module of that name stays.
  void lader_anmelden(std::string name, Lader lader);
  // The module registered under `name`; never loads.
  std::optional<Modul> nachschlagen(std::string_view name) const;
  // The registered module, else the loader's result, registered. Raises the
  // loader's error, or ModulFehlt.
  Modul laden(std::string_view name);
  // Registers `modul` unless a module of that name exists already (then the
  // existing one is left alone and the answer is false).
  bool registrieren_falls_frei(std::string name, Modul modul);

  template <class T>
  void lader_anmelden(std::string name, std::function<std::shared_ptr<T>()> lader) {
    lader_anmelden(std::move(name), Lader([lader = std::move(lader)] { return als_modul(lader()); }));
  }
  // Null when nothing of that name is registered.
  template <class T>
  std::shared_ptr<T> nachschlagen(std::string_view name) const {
    auto modul = nachschlagen(name);
    return modul ? als<T>(*modul, name) : nullptr;
  }
  template <class T>
  std::shared_ptr<T> laden(std::string_view name) {
    return als<T>(laden(name), name);
  }

 private:
  struct Eintrag {
    std::optional<Modul> modul;
    Lader lader;
    std::mutex laden;  // one load at a time for this name
  };

  std::shared_ptr<Eintrag> eintrag_von(std::string_view name) const;
  Eintrag& eintrag_anlegen(std::string name);

  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<Eintrag>, std::less<>> eintraege_;
};

// The process's registry.
Register& prozess();

}  // namespace quorvel::modul_register

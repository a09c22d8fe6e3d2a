#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

// The PC's announcement in the home network by DNS service discovery, so a
// paired phone finds the receiver again after its address changed. Every
// failure is logged and skipped: the phone falls back on the addresses of
// its pairing code. Qt-free.
namespace quorvel::handy::suche {

inline constexpr const char* DIENST_TYP = "_quorvel-notiz._tcp.local";

// What the announcement needs of the platform's DNS-SD service.
class Api {
 public:
  virtual ~Api() = default;
  // True when the platform accepted the registration; called only while
  // none of this announcement is live.
  virtual bool melde(const std::string& instanz, const std::string& host, int port,
                     const std::map<std::string, std::string>& txt) = 0;
  virtual void melde_ab() = 0;
};

// The platform's DNS-SD service; raises where the system offers none, as
// this build's does (Linux has no backend for it).
std::unique_ptr<Api> system_api();

struct Quellen {
  // Builds the API on the first announcement; system_api unless given.
  std::function<std::unique_ptr<Api>()> api_bauen{};
  // The computer's host name; the system's unless given.
  std::function<std::string()> host_name{};
};

class Suche {
 public:
  explicit Suche(Quellen quellen = {});
  // An API object of the caller's, used from the start.
  explicit Suche(std::unique_ptr<Api> api, Quellen quellen = {});

  bool aktiv() const { return aktiv_; }
  // True when the platform accepted, or a registration is live already.
  // Never raises.
  bool melden(const std::string& pc_id, int port, const std::string& pc_name = {}) noexcept;
  void abmelden() noexcept;

 private:
  Api* hole_api();

  Quellen quellen_;
  std::unique_ptr<Api> api_;
  bool api_fehlt_ = false;  // building it failed once: never tried again
  bool aktiv_ = false;
};

}  // namespace quorvel::handy::suche

#pragma once

#include <map>
#include <optional>
#include <string>

// The app identities of the cloud mailboxes, fixed when the program is
// built (src/phone/CMakeLists.txt): each provider's public OAuth client id,
// the secret of Google's desktop client, and the loopback port Dropbox
// demands. Empty by default; a provider without an id is not offered.
namespace quorvel::handy::cloud_ids {

std::string client_id(const std::string& kennung);
std::string client_secret(const std::string& kennung);
int loopback_port(const std::string& kennung);
// True for "nextcloud"; for the others, when the build has a client id.
bool verfuegbar(const std::string& kennung);

// Test seam: identities in place of the build's (none: the build's again).
struct Identitaeten {
  std::map<std::string, std::string> ids;
  std::map<std::string, std::string> secrets;
};
void setze_fuer_test(std::optional<Identitaeten> identitaeten);

}  // namespace quorvel::handy::cloud_ids

#include "platform/process_stat.h"

#include <fstream>
#include <sstream>

namespace quorvel::platform::proc_stat {

std::vector<std::string> stat_fields(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return {};
  // The name may hold blanks and brackets; the fields follow its last ')'.
  auto close = text.rfind(')');
  if (close == std::string::npos) return {};
  std::istringstream rest(text.substr(close + 1));
  std::vector<std::string> fields;
  for (std::string field; rest >> field;) fields.push_back(field);
  return fields;
}

bool alive(const std::vector<std::string>& fields) {
  return !fields.empty() && fields[STATE] != "Z" && fields[STATE] != "X";
}

}  // namespace quorvel::platform::proc_stat

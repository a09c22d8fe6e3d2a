#pragma once

#include <string>

// The dashboard's default opener: a folder, a file marked in its folder
// ("/select," and the quoted path, with `roh`) or a web address, through the
// platform's shell. The text never becomes a command line, so no note or
// folder name can turn into a command.
// May include: the standard library only.
namespace quorvel::sprachnotizen_bruecke {

void oeffnen_im_explorer(const std::string& argument, bool roh = false);

}  // namespace quorvel::sprachnotizen_bruecke

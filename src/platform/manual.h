// The manual page dieroll(6), made from the tables and the prose --help
// shows, so that the two cannot drift apart. Built into the manual at build
// time by tools/manual.
#pragma once
#include <string>

namespace host {

std::string manual_page(const std::string& version);

}  // namespace host

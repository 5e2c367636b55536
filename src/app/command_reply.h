// The replies the control commands give, and the JSON text they print.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "mailformat/utf8_text.h"
#include "platform/control_message.h"

namespace pelrion::app {

inline platform::ControlReply Succeeded(std::string output = {}) {
  return {0, std::move(output), {}};
}

// Lines on standard error and the exit code. A refusal may quote a word the client typed, a
// stored name or a server's text: each line is made safe for the terminal, so none can
// start a line of its own or drive the terminal.
inline platform::ControlReply RefusedLines(std::initializer_list<std::string_view> lines,
                                           int exit_code = 1) {
  std::string text;
  for (std::string_view line : lines) {
    if (line.ends_with('\n')) line.remove_suffix(1);
    text += mailformat::TerminalText(line);
    text.push_back('\n');
  }
  return {exit_code, {}, std::move(text)};
}

// One line on standard error and the exit code.
inline platform::ControlReply Refused(std::string_view line, int exit_code = 1) {
  return RefusedLines({line}, exit_code);
}

inline platform::ControlReply UnknownId(std::string_view what, std::uint32_t id) {
  return Refused("pelrion: no " + std::string(what) + " with id " + std::to_string(id));
}

// One record of plain output: the fields between tabs, each made safe for a terminal line
// (a stored name or a stranger's subject may hold tabs, line ends and escape sequences),
// with the line end.
inline std::string TextRecord(std::initializer_list<std::string_view> fields) {
  std::string line;
  for (const std::string_view field : fields) {
    line += mailformat::TerminalText(field);
    line.push_back('\t');
  }
  if (line.empty()) return "\n";
  line.back() = '\n';  // the tab after the last field
  return line;
}

// A stored text (bytes of any code page) as a JSON string.
inline nlohmann::json JsonText(std::string_view bytes) {
  return mailformat::Utf8FromBytes(bytes);
}

// The value indented, with a line end.
inline std::string JsonOutput(const nlohmann::json& value) { return value.dump(2) + "\n"; }

}  // namespace pelrion::app

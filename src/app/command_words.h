// Commands that take several words (addresses, domains, message ids) check every word before
// they change anything: a bad word anywhere is named in the refusal and leaves everything as
// it was, so a script never has to find out which of its words were already taken.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_reply.h"
#include "platform/control_message.h"

namespace pelrion::app {

// check(word) answers the refusal of a bad word, or nullopt; change() runs only when every
// word passed, and answers the command's reply.
template <typename Word, typename Check, typename Change>
platform::ControlReply CheckEveryWordThenChange(const std::vector<Word>& words, Check check,
                                                Change change) {
  for (const Word& word : words) {
    if (std::optional<platform::ControlReply> refusal = check(word)) return *std::move(refusal);
  }
  return change();
}

// The refusal of a word given twice where each must be new.
inline platform::ControlReply GivenTwice(std::string_view word) {
  return Refused("pelrion: '" + std::string(word) + "' is given twice");
}

}  // namespace pelrion::app

#include "app/settings_help.h"

#include <algorithm>

#include "core/preferences.h"
#include "mailformat/charset_table.h"

namespace pelrion::app {
namespace {

struct Meaning {
  std::string_view name;
  std::string_view text;
};

// The switches (0|1) take any number; every one but 0 means on.
constexpr Meaning kMeanings[] = {
    {"autostart", "1: start Pelrion when you log in to the desktop"},
    {"trustrcpt", "1: the recipients of mail you send become trusted contacts"},
    {"warnproxy", "1: warn at exit while mail programs are connected"},
    {"checkmail", "1: check the mail at start and then every checkmail_delay minutes"},
    {"checkmail_delay", "minutes between two mail checks"},
    {"emptytrash", "1: empty the Trash at exit"},
    {"junk", "where spam goes: 1 Junk Mail, 0 Trash"},
    {"expire", "days a message is held in the Quarantine"},
    {"challenge", "1: send authorization requests to unknown senders; 0: trusted contacts only"},
    {"from", "From of the requests: 0 Pelrion, 1 you, 2 Pelrion on your behalf"},
    {"method", "authorization requests ask for: 0 a reply, 1 the code of a CAPTCHA image"},
    {"charsetR", "character set of reply requests (see below)"},
    {"charsetC", "character set of CAPTCHA requests (see below)"},
    {"fn_txtR", "plain-text template of reply requests"},
    {"fn_txtC", "plain-text template of CAPTCHA requests"},
    {"fn_htmR", "HTML template of reply requests"},
    {"fn_htmC", "HTML template of CAPTCHA requests"},
};

std::string Values(const core::NumberPreference& key) {
  if (key.max == core::kAnyPreferenceValue) return "0|1";
  return std::to_string(key.min) + "-" + std::to_string(key.max);
}

std::string Line(std::string_view name, std::string_view values) {
  constexpr std::size_t kNameWidth = 17;
  constexpr std::size_t kValuesWidth = 8;
  std::string line = "  " + std::string(name);
  line.append(kNameWidth - std::min(kNameWidth - 1, name.size()), ' ');
  line += values;
  line.append(kValuesWidth - std::min(kValuesWidth - 1, values.size()), ' ');
  line += SettingMeaning(name);
  line.push_back('\n');
  return line;
}

}  // namespace

std::string_view SettingMeaning(std::string_view name) {
  for (const Meaning& meaning : kMeanings) {
    if (meaning.name == name) return meaning.text;
  }
  return {};
}

std::string SettingsHelpText() {
  std::string text =
      "Settings, read with get NAME and changed with set NAME VALUE (a 0|1 switch takes any\n"
      "number, and every number but 0 turns it on):\n";
  for (const core::NumberPreference& key : core::NumberPreferences()) {
    text += Line(key.name, Values(key));
  }
  for (const core::FileNamePreference& key : core::FileNamePreferences()) {
    text += Line(key.name, "FILE");
  }
  text += "Character sets of charsetR and charsetC:\n";
  for (std::size_t row = 0; row < mailformat::kCharsetTable.size(); ++row) {
    text += "  " + std::to_string(row) + "\t" +
            std::string(mailformat::kCharsetTable[row].display_name) + "\n";
  }
  return text;
}

}  // namespace pelrion::app

// The settings `pelrion get` and `pelrion set` know, as `pelrion --help` lists them.
#pragma once

#include <string>
#include <string_view>

namespace pelrion::app {

// One line per setting: its name, the values it takes ("0|1", "1-999", "FILE") and what it
// means; then the character sets the charset settings choose from.
std::string SettingsHelpText();

// What the setting called name means ("minutes between two mail checks"); empty for a name
// that is no setting.
std::string_view SettingMeaning(std::string_view name);

}  // namespace pelrion::app

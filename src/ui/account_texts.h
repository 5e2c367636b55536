// Texts and conversions the account windows share.
#pragma once

#include <QString>
#include <string>
#include <string_view>

#include "ui/utf8_text.h"

namespace pelrion::ui {

// Caption of every box the account windows show.
inline constexpr std::string_view kMailAccountsCaption = "Mail Accounts";

// Stored texts are bytes; the windows show (Utf8Text) and edit them as UTF-8.
inline std::string AccountBytes(const QString& text) {
  return text.toUtf8().toStdString();
}

}  // namespace pelrion::ui

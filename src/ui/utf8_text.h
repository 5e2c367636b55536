// Stored texts are bytes in UTF-8; the windows show them as QString.
#pragma once

#include <QString>
#include <string_view>

namespace pelrion::ui {

inline QString Utf8Text(std::string_view bytes) {
  return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

}  // namespace pelrion::ui

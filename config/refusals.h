// The refusal that the screens of both files share, in its words without
// line feeds: a typed number that begins with a minus sign, on the plays
// per day, node number and inactivity timeout screens, and from a script.
#pragma once

#include <string_view>

namespace juxo {

inline constexpr std::string_view kNoNegativeNumbers = "No NEGATIVE numbers, PLEASE.";

}  // namespace juxo

#include "lib/sys/reserved_name.h"

#include <array>
#include <cctype>
#include <string>

namespace quelmo::lib::sys {

bool WindowsReservedName(std::string_view name) {
  return name.find(':') != std::string_view::npos || WindowsDeviceName(name);
}

bool WindowsDeviceName(std::string_view name) {
  // The device is named by what comes before the first dot, and Windows drops
  // trailing blanks and dots from it.
  std::string_view base = name.substr(0, name.find('.'));
  while (!base.empty() && (base.back() == ' ' || base.back() == '.')) base.remove_suffix(1);
  std::string upper;
  for (char c : base) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  static constexpr std::array<std::string_view, 6> kDevices = {"CON", "PRN",    "AUX",
                                                               "NUL", "CONIN$", "CONOUT$"};
  for (std::string_view d : kDevices) {
    if (upper == d) return true;
  }
  if (upper.size() < 4 || (upper.compare(0, 3, "COM") != 0 && upper.compare(0, 3, "LPT") != 0)) {
    return false;
  }
  std::string_view digit = std::string_view(upper).substr(3);
  // 1 to 9, and the superscripts ¹ ² ³ that Windows treats as digits here.
  if (digit.size() == 1) return digit[0] >= '1' && digit[0] <= '9';
  return digit == "\xC2\xB9" || digit == "\xC2\xB2" || digit == "\xC2\xB3";
}

}  // namespace quelmo::lib::sys

/*
 * Works on Windows path text by first measuring the volume prefix, a drive or share, which
 * CleanPath, DirOf and IsAbsPath never split. CleanPath splits the rest on either separator, drops
 * empty and "." elements and folds ".."; JoinPath and DirOf both finish through CleanPath.
 */
#include "cmd/launcher/path.h"

#include <algorithm>
#include <vector>

namespace quelmo::launcher {
namespace {

constexpr std::wstring_view kSeparators = L"\\/";

bool IsSeparator(wchar_t c) { return kSeparators.find(c) != std::wstring_view::npos; }

bool IsDriveLetter(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }

// Length of the leading drive ("C:") or share ("\\host\share"), 0 when there is none.
std::size_t VolumeLength(std::wstring_view path) {
  // "C:" alone counts as a drive, but "1:" does not, because the first unit must be an ASCII
  // letter.
  if (path.size() >= 2 && path[1] == L':' && IsDriveLetter(path[0])) return 2;
  if (path.size() < 3 || !IsSeparator(path[0]) || !IsSeparator(path[1]) || IsSeparator(path[2])) {
    return 0;
  }
  const std::size_t host_end = path.find_first_of(kSeparators, 2);
  if (host_end == std::wstring_view::npos) return 0;
  const std::size_t share_end =
      std::min(path.find_first_of(kSeparators, host_end + 1), path.size());
  // Worked: for "\\host\share\x", host_end is 6 and share_end is 12, so the volume is
  // "\\host\share"; an empty share name gives 0.
  return share_end > host_end + 1 ? share_end : 0;
}

}  // namespace

std::wstring CleanPath(std::wstring_view path) {
  const std::size_t volume = VolumeLength(path);
  std::wstring out;
  for (wchar_t c : path.substr(0, volume)) out += IsSeparator(c) ? L'\\' : c;
  const std::wstring_view rest = path.substr(volume);
  const bool rooted = !rest.empty() && IsSeparator(rest[0]);

  std::vector<std::wstring_view> elements;
  std::size_t pos = 0;
  while (pos < rest.size()) {
    std::size_t end = pos;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    const std::wstring_view element = rest.substr(pos, end - pos);
    pos = end + 1;
    if (element.empty() || element == L".") continue;
    if (element == L"..") {
      // On a relative path a leading ".." is kept and stacks, so "a\..\..\b" becomes "..\b".
      if (!elements.empty() && elements.back() != L"..") {
        elements.pop_back();
        continue;
      }
      // Above the root there is nothing to go back to.
      if (rooted) continue;
    }
    elements.push_back(element);
  }

  if (rooted) out += L'\\';
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (i > 0) out += L'\\';
    out += elements[i];
  }
  // A share is a complete place by itself; anything else left empty is the current one.
  if (elements.empty() && !rooted && volume <= 2) out += L'.';
  return out;
}

std::wstring JoinPath(std::initializer_list<std::wstring_view> parts) {
  std::wstring joined;
  for (std::wstring_view part : parts) {
    if (part.empty()) continue;
    if (!joined.empty()) joined += L'\\';
    joined += part;
  }
  // Cleaning after joining lets ".." fold across part boundaries, as in C:\a, .., b giving C:\b.
  return joined.empty() ? joined : CleanPath(joined);
}

std::wstring DirOf(std::wstring_view path) {
  std::size_t end = path.size();
  const std::size_t volume = VolumeLength(path);
  while (end > volume && !IsSeparator(path[end - 1])) --end;
  return CleanPath(path.substr(0, end));
}

bool IsAbsPath(std::wstring_view path) {
  const std::size_t volume = VolumeLength(path);
  if (volume == 0) return false;
  if (volume > 2) return true;
  // A drive is absolute only when a separator follows it; "C:" and "C:Windows" depend on that
  // drive's current directory.
  return path.size() > 2 && IsSeparator(path[2]);
}

}  // namespace quelmo::launcher

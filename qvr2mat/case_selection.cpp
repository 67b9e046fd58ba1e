/*
 * Turns a list of case numbers into sorted, disjoint ranges and answers questions from them. parse
 * collects into a local vector and stores it only after the whole text is accepted, which is how a
 * failed parse leaves the selection untouched. contains and beyond rely on the order and the gaps
 * that parse sets up.
 */
#include "case_selection.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

namespace {

constexpr std::uint64_t most_cases = UINT32_MAX;  // the case counter is 32 bits wide

// A case number at text[at...], digits only; advances `at` past it.
bool parse_number(const std::string& text, std::size_t& at, std::uint32_t& out, std::string& error) {
  const std::size_t begin = at;
  std::uint64_t value = 0;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
    value = value * 10 + static_cast<std::uint64_t>(text[at] - '0');
    // Checked at each digit, so value stays far below the 64-bit limit however long the number is.
    if (value > most_cases) {
      error = "case number " + text.substr(begin, at + 1 - begin) + "... is too large";
      return false;
    }
    ++at;
  }
  if (at == begin) {
    error = at < text.size() ? "'" + std::string(1, text[at]) + "' where a case number should be"
                             : "a case number is missing at the end";
    return false;
  }
  if (value == 0) {
    error = "case numbers start at 1";
    return false;
  }
  out = static_cast<std::uint32_t>(value);
  return true;
}

}  // namespace

bool case_selection::parse(const std::string& text, std::string& error) {
  std::vector<case_range> ranges;
  std::size_t at = 0;
  if (text.empty()) {
    error = "the list of cases is empty";
    return false;
  }
  while (true) {
    case_range r{};
    if (!parse_number(text, at, r.first, error)) return false;
    r.last = r.first;
    if (at < text.size() && text[at] == '-') {
      ++at;
      if (!parse_number(text, at, r.last, error)) return false;
      if (r.last < r.first) {
        error = "the range " + std::to_string(r.first) + "-" + std::to_string(r.last) + " runs backwards";
        return false;
      }
    }
    ranges.push_back(r);
    if (at == text.size()) break;
    if (text[at] != ',') {
      error = "'" + std::string(1, text[at]) + "' where a comma or the end should be";
      return false;
    }
    ++at;
  }

  // Sorted and merged, so that membership and the cases beyond a file's end
  // are plain walks over disjoint ranges.
  if (!every_) ranges.insert(ranges.end(), ranges_.begin(), ranges_.end());
  // Ranges from an earlier successful parse are in here too, so a second list adds to the first.
  std::sort(ranges.begin(), ranges.end(), [](const case_range& a, const case_range& b) { return a.first < b.first; });
  std::vector<case_range> merged;
  for (const case_range& r : ranges) {
    // The + 1 joins neighbours too: 1-3 and 4-7 become 1-7. It is done in 64 bits because a last
    // of UINT32_MAX would wrap to 0.
    if (!merged.empty() && static_cast<std::uint64_t>(r.first) <= static_cast<std::uint64_t>(merged.back().last) + 1) {
      // The maximum matters for a range inside another: 2-3 after 1-10 must not shorten it.
      merged.back().last = std::max(merged.back().last, r.last);
    } else {
      merged.push_back(r);
    }
  }
  ranges_ = merged;
  every_ = false;
  return true;
}

bool case_selection::contains(std::uint32_t case_number) const {
  if (every_) return true;
  // Finds the first range starting after the case; only the one before it can hold the case. With
  // 1-1 and 4-7, case 5 lands in 4-7, while case 3 is checked against 1-1 and fails.
  const auto it = std::upper_bound(ranges_.begin(), ranges_.end(), case_number,
                                   [](std::uint32_t k, const case_range& r) { return k < r.first; });
  return it != ranges_.begin() && case_number <= std::prev(it)->last;
}

std::vector<case_range> case_selection::beyond(std::uint32_t count) const {
  std::vector<case_range> out;
  if (every_) return out;
  for (const case_range& r : ranges_) {
    if (r.last <= count) continue;
    // count + 1 cannot wrap, as last is greater than count here. For 4-7 and a count of 5 this
    // gives 6-7.
    out.push_back({r.first > count ? r.first : count + 1, r.last});
  }
  return out;
}

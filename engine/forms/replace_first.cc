/*
 * Searches a line once and splices around the match, never searching the inserted text.
 */
#include "engine/forms/replace_first.h"

namespace quillane {

std::string ReplaceFirst(std::string_view line, std::string_view find_text,
                         std::string_view new_notice) {
  // An empty text would be found at 0, prepending the notice.
  const std::size_t at = find_text.empty() ? std::string_view::npos : line.find(find_text);
  if (at == std::string_view::npos) return std::string(line);
  std::string result;
  // Cannot wrap below zero: a match fits in its line.
  result.reserve(line.size() - find_text.size() + new_notice.size());
  result.append(line.substr(0, at)).append(new_notice).append(line.substr(at + find_text.size()));
  return result;
}

}  // namespace quillane

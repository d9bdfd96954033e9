#include "engine/forms/matcher.h"

namespace quillane {

PlainMatcher::PlainMatcher(std::string_view find_text, std::string_view new_notice, LineEnds ends)
    : find_(find_text),
      notice_(new_notice),
      active_(!find_text.empty() && find_text.find('\r') == std::string_view::npos &&
              (ends == LineEnds::kCrLf || find_text.find('\n') == std::string_view::npos)) {}

Match PlainMatcher::Find(std::string_view text) const {
  const std::size_t at = text.find(find_);
  if (at == std::string_view::npos) return {};
  return {at, find_.size(), notice_, Form::kEncoding};
}

}  // namespace quillane

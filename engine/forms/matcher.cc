/*
 * Searches a line's text for the find text byte for byte, and accepts an occurrence only if the
 * page's character walk says it begins and ends on whole characters.
 */
#include "engine/forms/matcher.h"

#include "engine/text/find_bytes.h"

namespace quillane {

bool OnCharacters(CharWalk& walk, Match& match) {
  if (!walk.BeginsAt(match.at)) return false;
  switch (walk.Whole(match.at, match.at + match.length)) {
    case CharWalk::Ends::kNo: return false;
    case CharWalk::Ends::kIfLineEnds: match.open = true; break;
    case CharWalk::Ends::kYes: break;
  }
  return true;
}

PlainMatcher::PlainMatcher(std::string_view find_text, std::string_view new_notice, LineEnds ends,
                           CharBoundaries boundaries)
    : find_(find_text),
      notice_(new_notice),
      active_(!find_text.empty() && find_text.find('\r') == std::string_view::npos &&
              (ends == LineEnds::kCrLf || find_text.find('\n') == std::string_view::npos)),
      boundaries_(boundaries),
      rare_(RarestByte(find_text)) {}

Match PlainMatcher::Find(std::string_view text) const {
  CharWalk walk(boundaries_, text);
  // An occurrence the walk turns down moves the search on by one byte, not by its length, so
  // overlapping ones are still tried: "aa" in "aaa" is looked at from 0, then from 1.
  for (std::size_t at = 0; (at = FindBytes(text, find_, rare_, at)) != std::string_view::npos; ++at) {
    Match match{at, find_.size(), notice_, Form::kEncoding};
    if (OnCharacters(walk, match)) return match;
  }
  return {};
}

}  // namespace quillane

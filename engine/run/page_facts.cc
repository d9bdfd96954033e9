/*
 * Works out other forms of the find text, inspects bytes that arrive in pieces, and gathers the
 * figures of both passes into one outcome. Both taps keep the tail of the bytes so far in carry_,
 * so that text split between two pieces is still found. OccurrenceCounter must also not count a
 * match twice, while PageFacts only raises flags. SetFigures needs both passes and the taps to be
 * done.
 */
#include "engine/run/page_facts.h"

#include <algorithm>
#include <cstring>

#include "engine/text/utf8.h"

namespace quillane {
namespace {

// `text` (UTF-8) in Latin-1; empty when a character has no Latin-1 byte.
std::string Utf8ToLatin1(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Char c = Utf8CharAt(text, i);
    // A length of 0 must end the loop, as `i` would never move on.
    if (c.length == 0 || c.code > 0xff) return {};
    out += static_cast<char>(c.code);
    i += c.length;
  }
  return out;
}

std::string Latin1ToUtf8(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out += c;
    } else {
      // For 0xa9 the first byte is 0xc0 | 2 = 0xc2 and the second 0x80 | 0x29 = 0xa9.
      out += static_cast<char>(0xc0 | (byte >> 6));
      out += static_cast<char>(0x80 | (byte & 0x3f));
    }
  }
  return out;
}

std::string ReplacedAll(std::string text, std::string_view from, std::string_view to) {
  // Goes on after the text put in, so a `to` that contains `from` is not replaced again. `from`
  // must not be empty, or the loop would never end.
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

// Whether a match found in a new text is one the run would still replace.
bool StillToReplace(const Match& m) {
  return m.years == YearsVerdict::kNone || m.years == YearsVerdict::kUpdated;
}

}  // namespace

std::vector<std::string> OtherForms(std::string_view find_text) {
  std::vector<std::string> forms;
  const bool utf8 = IsUtf8(find_text);
  const std::string other = utf8 ? Utf8ToLatin1(find_text) : Latin1ToUtf8(find_text);
  if (!other.empty() && other != find_text) forms.push_back(other);
  const std::string sign = utf8 ? "\xc2\xa9" : "\xa9";
  const std::vector<std::string> spellings = {sign, "&copy;", "&#169;", "&#xA9;", "&#xa9;"};
  for (const std::string& from : spellings) {
    if (find_text.find(from) == std::string_view::npos) continue;
    for (const std::string& to : spellings)
      if (to != from) forms.push_back(ReplacedAll(std::string(find_text), from, to));
    // An entity can stand for the sign in a page of either encoding, so "&copy; 2020" gives five
    // forms: the other four spellings and the sign in the other encoding's bytes.
    if (from != sign) forms.push_back(ReplacedAll(std::string(find_text), from, utf8 ? "\xa9" : "\xc2\xa9"));
  }
  return forms;
}

void OccurrenceCounter::Tap(std::string_view bytes) {
  if (matcher_ == nullptr) return;
  open_ = false;
  // The most bytes of a match that can lie in one piece while its end lies in the next.
  const std::size_t hold = matcher_->max_length() - 1;
  // The carried bytes begin on a character of the page, as a search must.
  const CharBoundaries boundaries = matcher_->boundaries();
  std::size_t from = 0;  // where the search goes on in `bytes`
  if (!carry_.empty()) {
    // Matches that begin in the carried bytes end in the next few. When the
    // window holds all the new bytes, every match in it counts: one shorter
    // than the longest may begin and end in them.
    std::string window = carry_;
    window.append(bytes.substr(0, hold));
    const bool whole = bytes.size() < hold;
    // With a longest match of 5 bytes and 4 carried, a window that is not `whole` has 8: a match
    // that begins at 3 fits in it. Those that begin at 4 or later are left to the search of
    // `bytes` below, or they would count twice.
    const std::size_t next = CountFrom(window, 0, whole ? window.size() : carry_.size());
    if (whole) {
      carry_ = window.substr(CharWalk(boundaries, window, next)
                                 .Before(std::max(next, window.size() > hold ? window.size() - hold : 0)));
      return;
    }
    from = next > carry_.size() ? next - carry_.size()
                                : CharWalk(boundaries, window, next).After(carry_.size()) - carry_.size();
  }
  from = CountFrom(bytes, from, bytes.size());
  carry_.assign(bytes.substr(
      CharWalk(boundaries, bytes, from).Before(std::max(from, bytes.size() > hold ? bytes.size() - hold : 0))));
}

// `before` limits where a match begins, not where it ends, so the place returned may lie beyond
// it. Matches that need no replacing still move the search on. An open match is not added to
// count_; its start is returned, so that it can be carried and judged again with the next bytes.
std::size_t OccurrenceCounter::CountFrom(std::string_view text, std::size_t from, std::size_t before) {
  for (Match m; (m = FindFrom(text, from)).found() && m.at < before; from = m.at + m.length) {
    if (m.open) {
      open_ = StillToReplace(m);
      return m.at;
    }
    count_ += StillToReplace(m);
  }
  return from;
}

Match OccurrenceCounter::FindFrom(std::string_view text, std::size_t from) const {
  Match m = matcher_->Find(text.substr(from));
  if (m.found()) m.at += from;
  return m;
}

PageFacts::PageFacts(const std::vector<std::string>& forms, const LinePass* first_pass,
                     std::size_t keep, std::string* head)
    : forms_(forms), first_pass_(first_pass), keep_(keep), head_(head) {
  if (head_ != nullptr) head_->clear();
  for (const std::string& form : forms_) longest_ = std::max(longest_, form.size());
}

void PageFacts::Tap(std::string_view bytes) {
  if (head_ != nullptr && head_->size() < keep_) head_->append(bytes.substr(0, keep_ - head_->size()));
  has_cr_ = has_cr_ || std::memchr(bytes.data(), '\r', bytes.size()) != nullptr;
  has_lf_ = has_lf_ || std::memchr(bytes.data(), '\n', bytes.size()) != nullptr;
  // The search stops at the first replacement, since SetFigures drops the flag then. Without forms
  // longest_ is 0, and longest_ - 1 would wrap around.
  if (!other_form_ && !forms_.empty() &&
      (first_pass_ == nullptr || first_pass_->counts().replacements == 0))
    LookForForms(bytes);
}

void PageFacts::LookForForms(std::string_view bytes) {
  std::string window = carry_;  // a form may begin in the bytes before
  window.append(bytes.substr(0, longest_ - 1));
  for (const std::string& form : forms_)
    if (window.find(form) != std::string::npos || bytes.find(form) != std::string_view::npos)
      other_form_ = true;
  // A piece shorter than the tail keeps older bytes: with longest_ 6, "abcde" carried and "fg"
  // new, "cdefg" is carried on.
  const std::string_view last = bytes.size() >= longest_ - 1 ? bytes : std::string_view(window);
  carry_.assign(last.substr(last.size() > longest_ - 1 ? last.size() - (longest_ - 1) : 0));
}

bool HintsAtOtherForms(const Matcher& matcher, const RewriteMode& mode) {
  return matcher.active() && !mode.every_form;
}

PassFigures FiguresOf(const PassCounts& counts, const LineReader& reader, const LineWriter& writer) {
  return {counts, reader.other_line_ends(), reader.bytes_read(), writer.bytes_written()};
}

bool Changes(const PassFigures& first) {
  return first.counts.changing > 0 || first.line_ends_changed > 0;
}

void SetFigures(PageOutcome& outcome, const PassFigures& first, const PassFigures& second,
                const PageFacts& page, std::uint64_t remaining, const RewriteMode& mode) {
  outcome.pass_one = first.counts.replacements;
  outcome.pass_two = second.counts.replacements;
  for (std::size_t form = 0; form < kForms; ++form)
    outcome.by_form[form] = first.counts.by_form[form] + second.counts.by_form[form];
  outcome.line_ends_changed = first.line_ends_changed + second.line_ends_changed;
  outcome.bytes_before = first.bytes_read;
  outcome.bytes_after = second.bytes_written;
  outcome.changes = Changes(first);
  outcome.years = mode.years;
  outcome.notices = first.counts.by_years;
  outcome.notices_seen = first.counts.notices;
  outcome.remaining = remaining;
  outcome.lf_only = !mode.keep_line_ends && page.lf_only();
  // A form may have been seen before the first replacement came, so the flag counts only if pass
  // one ended without any.
  outcome.other_form = outcome.pass_one == 0 && page.other_form();
}

}  // namespace quillane

#include "engine/forms/rewrite_mode.h"

#include <map>
#include <mutex>
#include <string>
#include <tuple>

#include "engine/forms/every_form.h"
#include "engine/forms/notice_years.h"

namespace quillane {
namespace {

std::unique_ptr<Matcher> MakeMatcher(std::string_view find_text, std::string_view new_notice,
                                     const RewriteMode& mode, const PageEncoding& encoding) {
  // A head is left as it is: it is its own notice.
  const std::string_view notice = mode.years != 0 ? find_text : new_notice;
  std::unique_ptr<Matcher> matcher;
  if (mode.every_form)
    matcher = std::make_unique<EveryFormMatcher>(find_text, notice, encoding, mode.line_ends());
  else
    matcher = std::make_unique<PlainMatcher>(find_text, notice, mode.line_ends(),
                                             CharBoundaries(encoding));
  if (mode.years != 0)
    matcher = std::make_unique<NoticeYearsMatcher>(std::move(matcher), mode.years, encoding);
  return matcher;
}

// How many matchers for every form are kept made: a run meets a few
// encodings, and a later run with other texts needs none of them.
constexpr std::size_t kKeptMatchers = 64;

// A matcher for every form is made once for each encoding a process meets
// with the same texts and mode, not for each page: making one opens iconv's
// conversions and spells the notice in every form. It owns copies of what
// it was made from and never changes, so pages on several threads share it.
std::shared_ptr<const Matcher> EveryFormMatcherFor(std::string_view find_text,
                                                   std::string_view new_notice,
                                                   const RewriteMode& mode,
                                                   const PageEncoding& encoding) {
  using Key = std::tuple<std::string, std::string, bool, int, std::string, std::string, std::string>;
  static std::mutex mutex;
  static std::map<Key, std::shared_ptr<const Matcher>> made;
  Key key{find_text, new_notice,     mode.keep_line_ends, mode.years,
          encoding.name, encoding.iconv, encoding.source};
  const std::lock_guard lock(mutex);
  if (const auto found = made.find(key); found != made.end()) return found->second;
  if (made.size() >= kKeptMatchers) made.clear();
  std::shared_ptr<const Matcher> matcher = MakeMatcher(find_text, new_notice, mode, encoding);
  made.emplace(std::move(key), matcher);
  return matcher;
}

}  // namespace

PageMatcher::PageMatcher(std::string_view find_text, std::string_view new_notice,
                         const RewriteMode& mode, const PageEncoding& encoding)
    : matcher_(mode.every_form ? EveryFormMatcherFor(find_text, new_notice, mode, encoding)
                               : MakeMatcher(find_text, new_notice, mode, encoding)) {}

}  // namespace quillane

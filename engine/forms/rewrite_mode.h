// How a run matches and writes back the lines of its pages. Every option
// is off by default: the find text is matched as the bytes given and
// replaced by the new notice, and every line is written back ended by CR LF.
#pragma once

#include <memory>
#include <string_view>

#include "engine/forms/matcher.h"
#include "engine/forms/page_encoding.h"
#include "engine/text/line_ends.h"

namespace quillane {

struct RewriteMode {
  // The find text, taken as UTF-8 characters, in every form a page spells
  // it in (see every_form.h).
  bool every_form = false;
  // Each line keeps its end (see line_ends.h).
  bool keep_line_ends = false;
  // When set, the find text is the head of copyright notices whose years
  // are brought up to this year; the new notice is not used (see
  // notice_years.h).
  int years = 0;

  LineEnds line_ends() const { return keep_line_ends ? LineEnds::kKeep : LineEnds::kCrLf; }
};

// The matcher for one page: the plain one, or with every_form the one for
// the page's encoding (shared by the pages in it); with years, that one
// finds the notices' heads.
class PageMatcher {
 public:
  PageMatcher(std::string_view find_text, std::string_view new_notice, const RewriteMode& mode,
              const PageEncoding& encoding);
  const Matcher& get() const { return *matcher_; }

 private:
  std::shared_ptr<const Matcher> matcher_;
};

}  // namespace quillane

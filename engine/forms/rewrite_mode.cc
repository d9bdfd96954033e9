#include "engine/forms/rewrite_mode.h"

#include "engine/forms/every_form.h"
#include "engine/forms/notice_years.h"

namespace quillane {

PageMatcher::PageMatcher(std::string_view find_text, std::string_view new_notice,
                         const RewriteMode& mode, const PageEncoding& encoding) {
  // A head is left as it is: it is its own notice.
  const std::string_view notice = mode.years != 0 ? find_text : new_notice;
  if (mode.every_form)
    matcher_ = std::make_unique<EveryFormMatcher>(find_text, notice, encoding, mode.line_ends());
  else
    matcher_ = std::make_unique<PlainMatcher>(find_text, notice, mode.line_ends(),
                                              CharBoundaries(encoding));
  if (mode.years != 0)
    matcher_ = std::make_unique<NoticeYearsMatcher>(std::move(matcher_), mode.years, encoding);
}

}  // namespace quillane

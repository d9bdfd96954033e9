#include "engine/forms/rewrite_mode.h"

#include "engine/forms/every_form.h"

namespace quillane {

PageMatcher::PageMatcher(std::string_view find_text, std::string_view new_notice,
                         const RewriteMode& mode, const PageEncoding& encoding) {
  if (mode.every_form)
    matcher_ = std::make_unique<EveryFormMatcher>(find_text, new_notice, encoding, mode.line_ends());
  else
    matcher_ = std::make_unique<PlainMatcher>(find_text, new_notice, mode.line_ends());
}

}  // namespace quillane

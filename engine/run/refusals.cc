/*
 * The page's bytes are probed before its folder is checked, so a page that fails both is refused
 * for its encoding.
 */
#include "engine/run/refusals.h"

#include "engine/forms/page_probe.h"
#include "engine/rewrite/scratch_copy.h"

namespace quillane {

PageEncoding CheckRefusals(FileHandle& text, const Folder& folder, const std::string& path,
                           const RewriteMode& mode, std::string_view start, bool whole) {
  const PageEncoding encoding = ProbePage(text, mode, start, whole);
  folder.CheckWritable(path + std::string(kScratchSuffix));
  return encoding;
}

}  // namespace quillane

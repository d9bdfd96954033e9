// Why the batch refuses a page before it makes anything for it, checked in
// the batch's own order by the batch and the preview alike, so that a dry
// run names the same failure and the same file as the run:
//
//   1. at its opening: what is not a regular file, or a page the user may
//      not write (OpenForRewrite; the preview opens it with OpenToPreview);
//   2. by its first bytes: a UTF-16 or UTF-32 page, or one declared in an
//      encoding with shift states (see page_probe.h);
//   3. a folder the user may not write, reported under the name its
//      scratch copy would bear.
#pragma once

#include <string>
#include <string_view>

#include "engine/forms/page_encoding.h"
#include "engine/forms/rewrite_mode.h"
#include "engine/sys/folder.h"
#include "engine/sys/posix_file.h"

namespace quillane {

// Checks 2 and 3 for the open page `text` (the page, or, for a page met
// again, the text its last visit left) in `folder`; gives its encoding.
// `start` and `whole`: its first bytes, read already (see ProbePage).
PageEncoding CheckRefusals(FileHandle& text, const Folder& folder, const std::string& path,
                           const RewriteMode& mode, std::string_view start = {},
                           bool whole = false);

}  // namespace quillane

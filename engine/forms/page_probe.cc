#include "engine/forms/page_probe.h"

#include "engine/sys/io_buffer.h"
#include "engine/sys/io_error.h"

namespace quillane {

void CheckSingleByteText(std::string_view head, const std::string& path) {
  const std::string kind = WideTextKind(head);
  if (kind.empty()) return;
  throw EInOutError(kNotSingleByteText, 0, "Not a single-byte text file (" + kind + ")", path);
}

PageEncoding ProbePage(FileHandle& page, const RewriteMode& mode, std::string_view start,
                       bool whole) {
  std::string head;
  EncodingSniffer sniffer;
  const auto take = [&](std::string_view bytes) {
    if (head.size() < kWideTextProbe) head.append(bytes.substr(0, kWideTextProbe - head.size()));
    if (mode.every_form) sniffer.Feed(bytes);
  };
  const auto open = [&] { return head.size() < kWideTextProbe || (mode.every_form && !sniffer.settled()); };
  take(start);
  if (!whole && open()) {
    IoBuffer block;
    // Without every_form only the first bytes are wanted.
    const auto wanted = [&] { return mode.every_form ? kIoBufferSize : kWideTextProbe - head.size(); };
    // By offset, leaving the page at its start for the pass; a short read
    // that reaches the size the page was opened with is its end.
    for (std::uint64_t offset = start.size(), n; open() && offset < page.size_hint() &&
                                                 (n = page.ReadAt(block.data(), wanted(), offset)) > 0;
         offset += n)
      take({block.data(), n});
  }
  CheckSingleByteText(head, page.path());
  return mode.every_form ? sniffer.Result() : PageEncoding{};
}

}  // namespace quillane

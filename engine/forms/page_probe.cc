#include "engine/forms/page_probe.h"

#include <algorithm>

#include "engine/forms/char_boundaries.h"
#include "engine/sys/io_buffer.h"
#include "engine/sys/io_error.h"

namespace quillane {

void CheckSingleByteText(std::string_view head, const std::string& path) {
  const std::string kind = WideTextKind(head);
  if (kind.empty()) return;
  throw EInOutError(kNotSingleByteText, 0, "Not a single-byte text file (" + kind + ")", path);
}

void CheckNoShiftStates(const PageEncoding& encoding, const std::string& path) {
  if (!HasShiftStates(encoding)) return;
  throw EInOutError(kNotSingleByteText, 0, "A text file with shift states (" + encoding.name + ")", path);
}

PageEncoding ProbePage(FileHandle& page, const RewriteMode& mode, std::string_view start,
                       bool whole) {
  std::string head;
  EncodingSniffer sniffer;
  const auto take = [&](std::string_view bytes) {
    const std::size_t had = head.size();
    if (had < kWideTextProbe) head.append(bytes.substr(0, kWideTextProbe - had));
    // Without every_form only a declaration counts, which the prescan's
    // bytes hold.
    const std::string_view prescanned = std::string_view(head).substr(0, EncodingSniffer::kPrescanBytes);
    sniffer.Feed(mode.every_form ? bytes : prescanned.substr(std::min(had, prescanned.size())));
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
  const PageEncoding encoding = sniffer.Result();
  CheckNoShiftStates(encoding, page.path());
  // Bytes match as themselves unless characters of several bytes could
  // be cut.
  if (!mode.every_form && !CharBoundaries(encoding).multibyte()) return {};
  return encoding;
}

}  // namespace quillane

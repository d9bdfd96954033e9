#include "engine/preview.h"

#include <algorithm>

#include "engine/io_error.h"
#include "engine/line_pass.h"
#include "engine/line_reader.h"
#include "engine/line_writer.h"
#include "engine/posix_file.h"
#include "engine/utf8.h"

namespace quillane {
namespace {

// How much of a page, and of its new text, the samples are taken from.
constexpr std::size_t kSampleBytes = 4 << 20;
// A changed line longer than this shows only the bytes around its changes.
constexpr std::size_t kLongLine = 160;
constexpr std::size_t kContext = 40;

// Counts the occurrences of a text in a stream that comes in blocks, the
// way a search from the start of the text would find them (no overlaps).
class OccurrenceCounter {
 public:
  explicit OccurrenceCounter(std::string pattern) : pattern_(std::move(pattern)) {}
  std::uint64_t count() const { return count_; }

  void Feed(std::string_view block) {
    if (pattern_.empty()) return;
    std::string window = std::move(carry_);
    window.append(block);
    std::size_t from = 0;
    for (std::size_t at; (at = window.find(pattern_, from)) != std::string::npos;) {
      ++count_;
      from = at + pattern_.size();
    }
    const std::size_t keep = pattern_.size() - 1;
    carry_ = window.substr(std::max(from, window.size() > keep ? window.size() - keep : 0));
  }

 private:
  std::string pattern_;
  std::string carry_;
  std::uint64_t count_ = 0;
};

// `text` (UTF-8) in Latin-1; empty when a character has no Latin-1 byte.
std::string Utf8ToLatin1(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      out += static_cast<char>(byte);
    } else if ((byte == 0xc2 || byte == 0xc3) && i + 1 < text.size()) {
      out += static_cast<char>(((byte & 0x03) << 6) | (static_cast<unsigned char>(text[++i]) & 0x3f));
    } else {
      return {};
    }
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
      out += static_cast<char>(0xc0 | (byte >> 6));
      out += static_cast<char>(0x80 | (byte & 0x3f));
    }
  }
  return out;
}

std::string ReplacedAll(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

// The find text as a page in another encoding, or with other spellings of
// the copyright sign, would hold it.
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
    if (from != sign) forms.push_back(ReplacedAll(std::string(find_text), from, utf8 ? "\xa9" : "\xc2\xa9"));
  }
  return forms;
}

// A line of the line model with its end: "\r\n", "\r", or "" at the end of
// the text (or where the sample was cut).
struct ModelLine {
  std::string_view bytes;
  std::string_view end;
};

std::vector<ModelLine> SplitLines(std::string_view text) {
  std::vector<ModelLine> lines;
  while (!text.empty()) {
    const std::size_t cr = text.find('\r');
    if (cr == std::string_view::npos) {
      lines.push_back({text, {}});
      break;
    }
    const std::size_t end = cr + 1 < text.size() && text[cr + 1] == '\n' ? 2 : 1;
    lines.push_back({text.substr(0, cr), text.substr(cr, end)});
    text.remove_prefix(cr + end);
  }
  return lines;
}

// The part of a long line around its change: from a little before the
// first differing byte to a little after the last, then the line's end.
std::string AroundChange(std::string_view body, std::string_view end, std::size_t prefix,
                         std::size_t suffix) {
  const std::size_t from = prefix > kContext ? prefix - kContext : 0;
  const std::size_t to = std::max(from, std::min(body.size(), body.size() - suffix + kContext));
  std::string shown(from > 0 ? "..." : "");
  if (to - from > 4 * kLongLine) {
    shown.append(body.substr(from, 2 * kLongLine)).append("...");
    shown.append(body.substr(to - 2 * kLongLine, 2 * kLongLine));
  } else {
    shown.append(body.substr(from, to - from));
  }
  if (to < body.size()) shown += "...";
  return shown.append(end);
}

std::vector<LineChange> ChangedLines(std::string_view before, std::string_view after,
                                     std::size_t max, bool whole_lines) {
  std::vector<LineChange> changes;
  const std::vector<ModelLine> old_lines = SplitLines(before);
  const std::vector<ModelLine> new_lines = SplitLines(after);
  const std::size_t count = std::min(old_lines.size(), new_lines.size());
  for (std::size_t i = 0; i < count && changes.size() < max; ++i) {
    const ModelLine& was = old_lines[i];
    const ModelLine& now = new_lines[i];
    if (was.bytes == now.bytes && was.end == now.end) continue;
    LineChange change{i + 1, std::string(was.bytes).append(was.end),
                      std::string(now.bytes).append(now.end)};
    if (!whole_lines && std::max(was.bytes.size(), now.bytes.size()) > kLongLine) {
      const std::string_view a = was.bytes, b = now.bytes;
      std::size_t prefix = 0, suffix = 0;
      while (prefix < a.size() && prefix < b.size() && a[prefix] == b[prefix]) ++prefix;
      while (suffix < a.size() - prefix && suffix < b.size() - prefix &&
             a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix])
        ++suffix;
      change.before = AroundChange(a, was.end, prefix, suffix);
      change.after = AroundChange(b, now.end, prefix, suffix);
    }
    changes.push_back(std::move(change));
  }
  return changes;
}

// Runs one pass of the batch from `from` into the memory file `to`.
std::uint64_t Pass(const FileHandle& from, FileHandle& to, std::string_view find_text,
                   std::string_view new_notice, PageOutcome& outcome, bool first) {
  LineReader reader(from.Duplicate());
  LineWriter writer(to.Duplicate(), false);
  const std::uint64_t replaced = CopyReplacingFirst(reader, writer, find_text, new_notice);
  outcome.line_ends_changed += reader.other_line_ends();
  if (first) outcome.bytes_before = reader.bytes_read();
  outcome.bytes_after = writer.bytes_written();
  writer.Close();
  to.Rewind();
  return replaced;
}

// Reads the page and its new text side by side: whether they differ, the
// counts, and the beginnings for the samples.
void Compare(FileHandle& page, FileHandle& result, std::string_view find_text, PagePreview& p,
             std::string& before, std::string& after, std::size_t keep) {
  const bool searching = !find_text.empty() && find_text.find('\r') == std::string_view::npos;
  OccurrenceCounter remaining(searching ? std::string(find_text) : "");
  std::vector<OccurrenceCounter> forms;
  if (searching && p.outcome.pass_one == 0)
    for (std::string& form : OtherForms(find_text)) forms.emplace_back(std::move(form));
  std::string a(kIoBufferSize, '\0'), b(kIoBufferSize, '\0');
  bool saw_cr = false, saw_lf = false;
  p.changes = p.outcome.bytes_before != p.outcome.bytes_after;
  for (;;) {
    const std::size_t n = page.ReadSome(a.data(), a.size());
    const std::size_t m = result.ReadSome(b.data(), b.size());
    const std::string_view old_block(a.data(), n), new_block(b.data(), m);
    if (n == 0 && m == 0) break;
    if (old_block != new_block) p.changes = true;
    saw_cr = saw_cr || old_block.find('\r') != std::string_view::npos;
    saw_lf = saw_lf || old_block.find('\n') != std::string_view::npos;
    remaining.Feed(new_block);
    for (OccurrenceCounter& form : forms) form.Feed(old_block);
    if (before.size() < keep) before.append(old_block.substr(0, keep - before.size()));
    if (after.size() < keep) after.append(new_block.substr(0, keep - after.size()));
  }
  p.remaining = remaining.count();
  p.lf_only = saw_lf && !saw_cr;
  p.other_form = std::any_of(forms.begin(), forms.end(), [](const auto& f) { return f.count() > 0; });
}

}  // namespace

RunWarnings WarningsFor(std::string_view find_text, std::string_view new_notice) {
  return {find_text.empty(), new_notice.empty(),
          !find_text.empty() && new_notice.find(find_text) != std::string_view::npos};
}

PagePreview PreviewPage(const std::string& path, std::string_view find_text,
                        std::string_view new_notice, std::size_t max_samples, bool whole_lines) {
  PagePreview p;
  p.outcome.path = path;
  try {
    FileHandle page = OpenRegularForReading(path);
    FileHandle first = CreateMemoryFile("quillane-pass-one");
    FileHandle second = CreateMemoryFile("quillane-pass-two");
    p.outcome.pass_one = Pass(page, first, find_text, new_notice, p.outcome, true);
    p.outcome.pass_two = Pass(first, second, find_text, new_notice, p.outcome, false);
    page.Rewind();
    std::string before, after;
    Compare(page, second, find_text, p, before, after,
            whole_lines ? std::string::npos : kSampleBytes);
    p.samples = ChangedLines(before, after, max_samples, whole_lines);
  } catch (const EInOutError& error) {
    p.error = error.what();
  }
  return p;
}

void PreviewBatch(const FileList& file_list, std::string_view find_text,
                  std::string_view new_notice,
                  const std::function<bool(std::size_t index, PagePreview)>& each,
                  std::size_t max_samples, bool whole_lines) {
  const std::size_t count = file_list.size();
  for (std::size_t i = 0; i < count; ++i) {
    const FileListEntry entry = file_list[i];
    if (!entry.checked) continue;
    if (!each(i, PreviewPage(entry.path, find_text, new_notice, max_samples, whole_lines))) return;
  }
}

std::string ShowControlBytes(std::string_view line) {
  std::string out;
  for (const char c : line) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else if (c == '\\') out += "\\\\";
    else if (byte < 0x20 || byte == 0x7f) {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace quillane

#include "engine/preview.h"

#include <algorithm>
#include <cstring>

#include "engine/io_buffer.h"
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

// What the second pass writes, seen as it goes by instead of kept: whether
// it differs from the page, how often the find text stays in it (as a
// search from its start finds it, without overlaps), and its beginning, for
// the samples.
class NewText : public ByteTap {
 public:
  NewText(std::string_view page, std::string_view find_text, std::size_t keep, std::string& kept)
      : page_(page), find_(find_text), keep_(keep), kept_(kept) {
    kept_.clear();
  }

  void Tap(std::string_view bytes) override {
    if (!differs_ && (size_ + bytes.size() > page_.size() ||
                      std::memcmp(page_.data() + size_, bytes.data(), bytes.size()) != 0))
      differs_ = true;
    size_ += bytes.size();
    if (kept_.size() < keep_) kept_.append(bytes.substr(0, keep_ - kept_.size()));
    Count(bytes);
  }

  bool differs() const { return differs_ || size_ != page_.size(); }
  std::uint64_t remaining() const { return remaining_; }

 private:
  // In slices, so that a long run of bytes is never copied whole.
  void Count(std::string_view bytes) {
    if (find_.empty()) return;
    constexpr std::size_t kSlice = 1 << 20;
    for (std::size_t at = 0; at < bytes.size(); at += kSlice) CountSlice(bytes.substr(at, kSlice));
  }

  void CountSlice(std::string_view bytes) {
    std::string window = std::move(carry_);
    window.append(bytes);
    std::size_t from = 0;
    for (std::size_t at; (at = window.find(find_, from)) != std::string::npos; from = at + find_.size())
      ++remaining_;
    const std::size_t hold = find_.size() - 1;
    carry_ = window.substr(std::max(from, window.size() > hold ? window.size() - hold : 0));
  }

  const std::string_view page_;
  const std::string_view find_;
  const std::size_t keep_;
  std::string& kept_;
  std::uint64_t size_ = 0;
  bool differs_ = false;
  std::string carry_;
  std::uint64_t remaining_ = 0;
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

// Where two texts first differ; memcmp by blocks is many times faster than
// a loop over bytes.
std::size_t FirstDifference(std::string_view a, std::string_view b) {
  constexpr std::size_t kStep = 256;
  const std::size_t common = std::min(a.size(), b.size());
  std::size_t at = 0;
  while (at + kStep <= common && std::memcmp(a.data() + at, b.data() + at, kStep) == 0) at += kStep;
  while (at < common && a[at] == b[at]) ++at;
  return at;
}

std::uint64_t CountCarriageReturns(std::string_view text) {
  std::uint64_t count = 0;
  for (const char* p = text.data(), *end = p + text.size();
       (p = static_cast<const char*>(std::memchr(p, '\r', static_cast<std::size_t>(end - p)))) != nullptr;
       ++p)
    ++count;
  return count;
}

// Takes the next line of the line model off the front of `text`.
ModelLine NextLine(std::string_view& text) {
  const std::size_t cr = text.find('\r');
  if (cr == std::string_view::npos) {
    const ModelLine line{text, {}};
    text = {};
    return line;
  }
  const std::size_t end = cr + 1 < text.size() && text[cr + 1] == '\n' ? 2 : 1;
  const ModelLine line{text.substr(0, cr), text.substr(cr, end)};
  text.remove_prefix(cr + end);
  return line;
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
  // The lines before the first differing byte are the same in both: start
  // at the line that holds it (or whose line end it is), counting the lines
  // skipped by their CRs.
  const std::size_t differs = FirstDifference(before, after);
  std::size_t start = differs > 0 && before[differs - 1] == '\r' ? differs - 1 : differs;
  start = before.substr(0, start).rfind('\r');
  start = start == std::string_view::npos ? 0 : start + 1;
  if (start > 0 && start < before.size() && before[start] == '\n') ++start;
  const std::uint64_t first = 1 + CountCarriageReturns(before.substr(0, start));
  before.remove_prefix(start);
  after.remove_prefix(start);
  for (std::uint64_t number = first; !before.empty() && !after.empty() && changes.size() < max;
       ++number) {
    const ModelLine was = NextLine(before);
    const ModelLine now = NextLine(after);
    if (was.bytes == now.bytes && was.end == now.end) continue;
    LineChange change{number, std::string(was.bytes).append(was.end),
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

// Previews pages one after the other, keeping its memory from one page to
// the next. A page is read into memory once; both passes then run there.
class Previewer {
 public:
  PagePreview Preview(const std::string& path, std::string_view find_text,
                      std::string_view new_notice, std::size_t max_samples, bool whole_lines) {
    PagePreview p;
    p.outcome.path = path;
    try {
      ReadWhole(path);
    } catch (const EInOutError& error) {
      p.error = error.what();
      return p;
    }
    // The first pass's text is kept, as the second reads it; the second's
    // is only looked at as it goes by, but for its beginning.
    const bool counting = !find_text.empty() && find_text.find('\r') == std::string_view::npos;
    const std::size_t keep = whole_lines ? std::string::npos : kSampleBytes;
    first_.clear();
    first_.reserve(page_.size() + page_.size() / 8 + 4096);
    LineWriter first_writer(first_);
    p.outcome.pass_one = Pass(page_, first_writer, find_text, new_notice, p.outcome);
    NewText second(page_, counting ? find_text : std::string_view(), keep, second_);
    LineWriter second_writer(second);
    p.outcome.pass_two = Pass(first_, second_writer, find_text, new_notice, p.outcome);
    p.outcome.bytes_before = page_.size();
    p.outcome.bytes_after = second_writer.bytes_written();
    p.changes = second.differs();
    p.remaining = second.remaining();
    Analyse(find_text, p);
    p.samples = ChangedLines(std::string_view(page_).substr(0, keep), second_, max_samples,
                             whole_lines);
    return p;
  }

 private:
  void ReadWhole(const std::string& path) {
    FileHandle file = OpenRegularForReading(path);
    page_.clear();
    // Room for it at once: a string that grows as it goes holds up to three
    // times its size for a moment.
    page_.reserve(file.Size());
    for (std::size_t n; (n = file.ReadSome(block_.data(), kIoBufferSize)) > 0;)
      page_.append(block_.data(), n);
    file.Close();
  }

  // One pass of the batch over `in`, into `out`.
  static std::uint64_t Pass(const std::string& in, LineWriter& out, std::string_view find_text,
                            std::string_view new_notice, PageOutcome& outcome) {
    LineReader reader{std::string_view(in)};
    const std::uint64_t replaced = CopyReplacingFirst(reader, out, find_text, new_notice);
    outcome.line_ends_changed += reader.other_line_ends();
    return replaced;
  }

  void Analyse(std::string_view find_text, PagePreview& p) const {
    p.lf_only = page_.find('\n') != std::string::npos && page_.find('\r') == std::string::npos;
    if (find_text.empty() || find_text.find('\r') != std::string_view::npos) return;
    if (p.outcome.pass_one > 0) return;
    for (const std::string& form : OtherForms(find_text))
      if (page_.find(form) != std::string::npos) p.other_form = true;
  }

  IoBuffer block_;
  std::string page_, first_, second_;  // second_: the second pass's beginning
};

}  // namespace

RunWarnings WarningsFor(std::string_view find_text, std::string_view new_notice) {
  return {find_text.empty(), new_notice.empty(),
          !find_text.empty() && new_notice.find(find_text) != std::string_view::npos};
}

PagePreview PreviewPage(const std::string& path, std::string_view find_text,
                        std::string_view new_notice, std::size_t max_samples, bool whole_lines) {
  return Previewer().Preview(path, find_text, new_notice, max_samples, whole_lines);
}

void PreviewBatch(const FileList& file_list, std::string_view find_text,
                  std::string_view new_notice,
                  const std::function<bool(std::size_t index, PagePreview)>& each,
                  std::size_t max_samples, bool whole_lines) {
  Previewer previewer;
  const std::size_t count = file_list.size();
  for (std::size_t i = 0; i < count; ++i) {
    const FileListEntry entry = file_list[i];
    if (!entry.checked) continue;
    if (!each(i, previewer.Preview(entry.path, find_text, new_notice, max_samples, whole_lines)))
      return;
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

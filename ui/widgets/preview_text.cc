#include "ui/widgets/preview_text.h"

#include <QStringList>
#include <algorithm>

#include "engine/text/show_bytes.h"
#include "ui/boxes/wording.h"

namespace {

// Characters kept on each side of a change in a long line; a line no
// longer than the dialog shows in its width is shown whole.
constexpr qsizetype kContext = 30;
constexpr qsizetype kWholeLine = 80;

QString Shown(std::string_view bytes) {
  const std::string shown = quillane::ShowBytes(bytes, quillane::ShowAs::kUtf8);
  return QString::fromUtf8(shown.data(), static_cast<qsizetype>(shown.size()));
}

qsizetype CommonPrefix(const QString& a, const QString& b) {
  qsizetype n = 0;
  while (n < a.size() && n < b.size() && a[n] == b[n]) ++n;
  return n;
}

qsizetype CommonSuffix(const QString& a, const QString& b, qsizetype prefix) {
  qsizetype n = 0;
  while (n < a.size() - prefix && n < b.size() - prefix && a[a.size() - 1 - n] == b[b.size() - 1 - n]) ++n;
  return n;
}

// A line as the line model splits it: its text and its line end.
struct SplitLine {
  QString body;
  QString end;
};

SplitLine Split(std::string_view line) {
  std::size_t end = 0;
  if (line.ends_with("\r\n"))
    end = 2;
  else if (line.ends_with('\r'))
    end = 1;
  return {Shown(line.substr(0, line.size() - end)), Shown(line.substr(line.size() - end))};
}

// One line, its text cut around [from, to) when long, and the marker line
// under that part.
QStringList LineWithMark(const QString& sign, const SplitLine& line, qsizetype from, qsizetype to) {
  QString text = line.body;
  if (text.size() > kWholeLine) {
    const qsizetype start = std::max<qsizetype>(0, from - kContext);
    const qsizetype end = std::min(text.size(), std::max(to, from) + kContext);
    text = text.mid(start, end - start);
    from -= start;
    to -= start;
    if (start > 0) {
      text.prepend("...");
      from += 3;
      to += 3;
    }
    if (end < line.body.size()) text.append("...");
  }
  QStringList lines{sign + " " + text + line.end};
  if (to > from) lines << QString(2 + from, ' ') + QString(to - from, '^');
  return lines;
}

}  // namespace

void PreviewTotals::Add(const quillane::PagePreview& page) {
  ++pages;
  if (!page.error.empty()) {
    ++unreadable;
    return;
  }
  const std::uint64_t found = page.outcome.pass_one + page.outcome.pass_two;
  replacements += found;
  without_match += found == 0;
  changing += page.outcome.changes;
  repeated += page.met_before == 1;
}

QString TotalsText(const PreviewTotals& totals, std::size_t checked, bool cancelled) {
  if (checked == 0) return "No checked pages";
  const QString pages = cancelled ? QString("Previewed %1 of %2").arg(Thousands(totals.pages), Counted("%Ln page(s)", checked))
                                  : Counted("%Ln page(s)", totals.pages);
  const QString repeated =
      totals.repeated == 0 ? QString() : QString("; %1 listed more than once").arg(Thousands(totals.repeated));
  return QString("%1: %2, %3, %4 without a match, %5 cannot be rewritten%6.")
      .arg(pages, Counted("%Ln change(s)", totals.changing), Counted("%Ln replacement(s)", totals.replacements),
           Thousands(totals.without_match), Thousands(totals.unreadable), repeated);
}

QString ChangedLinesText(const std::vector<quillane::LineChange>& changes) {
  QStringList text;
  for (const quillane::LineChange& change : changes) {
    // The texts are compared without their line ends, which show as escapes.
    const SplitLine before = Split(change.before), after = Split(change.after);
    const qsizetype prefix = CommonPrefix(before.body, after.body);
    const qsizetype suffix = CommonSuffix(before.body, after.body, prefix);
    text << QString("line %1").arg(change.line_number);
    text << LineWithMark("-", before, prefix, before.body.size() - suffix);
    text << LineWithMark("+", after, prefix, after.body.size() - suffix);
  }
  return text.join('\n');
}

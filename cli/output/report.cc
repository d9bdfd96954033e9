/*
 * Builds the texts and JSON objects that Output prints, and adds up the totals behind the summary.
 * Page results arrive as PageOutcome, are worded by PageLine or JsonPage, and are gathered by
 * Totals::Add into the figures that RunSummary and JsonSummary read. A years value other than zero
 * brings the counts of notices into both wordings; in the plain text they take the place of the
 * replacements. JsonObject is the writer the JSON functions share, and it closes an object only in
 * the copy that str() returns. Nothing here prints: the functions return strings.
 */
#include "cli/output/report.h"

#include <cstdio>

#include "engine/text/hex.h"
#include "engine/text/show_bytes.h"

namespace quillane {
namespace {

// Only 1 takes the singular, so zero reads as "0 pages".
std::string Count(std::uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// ShowBytes does the escaping for kJson; only the quotes are added here.
std::string JsonString(std::string_view text) {
  std::string json(1, '"');
  json.append(ShowBytes(text, ShowAs::kJson)).push_back('"');
  return json;
}

// By YearsVerdict.
const char* const kVerdictNames[kYearsVerdicts] = {"none", "updated", "current", "future",
                                                   "not_understood"};

// A JSON object's members, written one after the other.
class JsonObject {
 public:
  // An object of the given "type"; nullptr for one without.
  explicit JsonObject(const char* type) {
    // json_ already holds its opening brace here, as member initialisers run before the
    // constructor's body, so "type" becomes the first member.
    if (type != nullptr) Text("type", type);
  }

  JsonObject& Text(const char* name, std::string_view text) { return Member(name, JsonString(text)); }
  JsonObject& Number(const char* name, std::uint64_t n) { return Member(name, std::to_string(n)); }
  JsonObject& Flag(const char* name, bool b) { return Member(name, b ? "true" : "false"); }
  // A path as "NAME" (UTF-8, for reading) and "NAME_bytes" (its bytes in
  // hex); an empty one as null.
  JsonObject& Path(const char* name, std::string_view path) {
    // An empty path yields a null and no "_bytes" member, so a reader must test for the null
    // first.
    if (path.empty()) return Member(name, "null");
    Text(name, path);
    // The temporary name lives until the end of the full expression, so its c_str() stays valid
    // throughout Member.
    return Member((std::string(name) + "_bytes").c_str(), JsonString(ToHex(path)));
  }
  // Adds the brace to a copy: json_ itself stays open, and more members may follow a call.
  std::string str() const { return json_ + "}"; }

  // A member whose value is JSON already.
  JsonObject& Member(const char* name, const std::string& value) {
    // A size above 1 means that a member already follows the opening brace, so a comma is due.
    json_ += json_.size() > 1 ? ",\"" : "\"";
    // Neither name nor value is escaped here, so names have to be plain and values complete JSON.
    json_.append(name).append("\":").append(value);
    return *this;
  }
  std::string json_ = "{";
};

// The notices by what became of their years.
std::string JsonNotices(const std::array<std::uint64_t, kYearsVerdicts>& notices) {
  JsonObject json(nullptr);
  // Starts at 1 to leave out "none", which stands at index 0.
  for (std::size_t k = 1; k < kYearsVerdicts; ++k) json.Number(kVerdictNames[k], notices[k]);
  return json.str();
}

std::string JsonNoticesSeen(const std::vector<NoticeSeen>& seen) {
  std::string list = "[";
  for (const NoticeSeen& notice : seen) {
    if (list.size() > 1) list += ",";
    // The chained calls return references to a temporary, which lives until the statement ends;
    // str() hands back a string of its own.
    list += JsonObject(nullptr)
                .Text("verdict", kVerdictNames[static_cast<std::size_t>(notice.years)])
                .Text("before", notice.before)
                .Text("after", notice.after)
                .str();
  }
  return list + "]";
}

}  // namespace

std::string PageLine(const PageOutcome& o) {
  std::string line = ShowBytes(o.path) + ": ";
  if (!o.changes) {
    line += "unchanged";
  } else if (o.years != 0) {
    line += NoticesSaid(o.notices) + ", " + Count(o.line_ends_changed, "line end", "line ends") + " changed";
  } else {
    line += Count(o.pass_one + o.pass_two, "replacement", "replacements");
    // A page can change in its line ends alone; the split by pass is then left out.
    if (o.pass_one + o.pass_two > 0)
      line += " (pass one " + std::to_string(o.pass_one) + ", pass two " +
              std::to_string(o.pass_two) + ")";
    line += ", " + Count(o.line_ends_changed, "line end", "line ends") + " changed";
  }
  if (!o.encoding.empty()) line += "; " + FormsSaid(o);
  if (o.lf_only) line += "; LF only: read as one line";
  if (o.other_form) line += "; holds the find text in another form (encoding or HTML entity)";
  // A changed page has its notice counts in the line already; this adds them for an unchanged one,
  // so they appear once.
  if (o.years != 0 && !o.changes) line += "; " + NoticesSaid(o.notices);
  for (std::size_t i = 0; i < o.notices_seen.size(); ++i)
    line += (i == 0 ? ": " : "; ") + ShowBytes(NoticeSaid(o.notices_seen[i]));
  return line;
}

std::string FailedPageLine(const std::string& path, const std::string& message,
                           const std::string& scratch_copy) {
  // An empty scratch_copy selects the wording that the page is untouched, so callers must pass the
  // name whenever a copy is left.
  const std::string state = scratch_copy.empty()
                                ? "the page is as it was"
                                : "the page is written part way; its complete text is in " +
                                      ShowBytes(scratch_copy);
  return ShowBytes(path) + ": failed: " + message + "; " + state;
}

void Totals::Add(const PageOutcome& page) {
  ++pages;
  changed += page.changes;
  replacements += page.pass_one + page.pass_two;
  if (page.years == 0) return;
  years = page.years;
  for (std::size_t k = 0; k < kYearsVerdicts; ++k) notices[k] += page.notices[k];
}

std::string RunSummary(const Totals& totals) {
  // Unchanged pages are derived, not counted: 10 pages with 1 failed and 4 changed leave 5. The
  // counts are unsigned, so a failed page must be in pages too, or the subtraction could wrap.
  std::string summary = Count(totals.changed, "page", "pages") + " rewritten, " +
                        std::to_string(totals.pages - totals.failed - totals.changed) + " unchanged, " +
                        (totals.years != 0 ? NoticesSaid(totals.notices)
                                           : Count(totals.replacements, "replacement", "replacements"));
  if (totals.failed > 0) summary += ", " + std::to_string(totals.failed) + " failed";
  if (totals.excluded > 0) summary += ", " + Count(totals.excluded, "entry", "entries") + " excluded";
  if (totals.passed_over > 0)
    summary += ", " + Count(totals.passed_over, "entry", "entries") + " passed over by the scan";
  return summary;
}

std::vector<std::string> WarningTexts(const RunWarnings& warnings) {
  std::vector<std::string> texts;
  if (warnings.empty_find) texts.push_back("the find text is empty: only line ends change");
  if (warnings.empty_notice) texts.push_back("the new notice is empty: occurrences are deleted");
  if (warnings.notice_holds_find)
    texts.push_back("the new notice contains the find text: it is inserted twice in a line");
  return texts;
}

std::string PageDiff(const PagePreview& page, bool color) {
  // A page with no changed lines gets no header either.
  if (page.samples.empty()) return {};
  const auto paint = [color](const char* code, const std::string& text) {
    // The reset code comes before the line break, which is added outside paint.
    return color ? std::string("\033[") + code + "m" + text + "\033[m" : text;
  };
  const std::string path = ShowBytes(page.outcome.path);
  std::string diff = paint("1", "--- " + path) + "\n" + paint("1", "+++ " + path) + "\n";
  // Neighbouring changed lines make one hunk; the line model keeps the line
  // count, so a line has the same number before and after.
  for (std::size_t i = 0; i < page.samples.size();) {
    std::size_t j = i + 1;
    while (j < page.samples.size() &&
           page.samples[j].line_number == page.samples[j - 1].line_number + 1)
      ++j;
    const std::string range = std::to_string(page.samples[i].line_number) + "," + std::to_string(j - i);
    bool cut = false;
    // One cut sample is enough to mark the header of the whole hunk.
    for (std::size_t k = i; k < j; ++k) cut = cut || page.samples[k].cut;
    diff += paint("36", "@@ -" + range + " +" + range + " @@") +
            (cut ? " long line: only the bytes around the change, ... for the rest" : "") + "\n";
    // The old lines of a hunk all go before its new ones, so the samples are walked twice.
    for (std::size_t k = i; k < j; ++k)
      diff += paint("31", std::string(1, '-').append(ShowBytes(page.samples[k].before))) + "\n";
    for (std::size_t k = i; k < j; ++k)
      diff += paint("32", std::string(1, '+').append(ShowBytes(page.samples[k].after))) + "\n";
    i = j;
  }
  return diff;
}

std::string JsonRun(bool dry_run) {
  return JsonObject("run").Number("version", kJsonVersion).Flag("dry_run", dry_run).str();
}

std::string JsonWarning(const std::string& message, const std::string* path) {
  JsonObject json("warning");
  json.Text("message", message);
  // Null means no path at all; a pointer to an empty path still gives "path":null.
  if (path != nullptr) json.Path("path", *path);
  return json.str();
}

std::string JsonExcluded(const std::string& path) { return JsonObject("excluded").Path("path", path).str(); }

std::string JsonPage(const PageOutcome& o, bool dry_run) {
  JsonObject json("page");
  // dry_run is tested first, so in a preview it is "changes", not "status", that tells whether the
  // page would be rewritten.
  json.Path("path", o.path)
      .Text("status", dry_run ? "previewed" : o.changes ? "rewritten" : "unchanged")
      .Number("replacements", o.pass_one + o.pass_two)
      .Number("pass_one", o.pass_one)
      .Number("pass_two", o.pass_two)
      .Number("line_ends_changed", o.line_ends_changed)
      .Flag("changes", o.changes)
      .Number("bytes_before", o.bytes_before)
      .Number("bytes_after", o.bytes_after)
      .Number("remaining", o.remaining)
      .Flag("lf_only", o.lf_only)
      .Flag("other_form", o.other_form)
      .Path("scratch_copy_left", o.scratch_copy_left);
  // In the year mode: the year, the notices by what became of their years,
  // and the first few different ones as they were and as they are written.
  if (o.years != 0)
    json.Number("years", o.years)
        .Member("notices", JsonNotices(o.notices))
        .Member("notices_seen", JsonNoticesSeen(o.notices_seen));
  if (o.encoding.empty()) return json.str();
  // With every form of the text: the page's encoding and its matches by form.
  JsonObject forms(nullptr);
  // The order has to match the values of Form, since by_form is read with the same index.
  const char* const names[kForms] = {"encoding", "named", "decimal", "hex"};
  for (std::size_t form = 0; form < kForms; ++form) forms.Number(names[form], o.by_form[form]);
  return json.Text("encoding", o.encoding).Member("forms", forms.str()).str();
}

std::string JsonFailedPage(const std::string& path, const std::string& error,
                           const std::string& scratch_copy) {
  return JsonObject("page")
      .Path("path", path)
      .Text("status", "failed")
      .Text("error", error)
      .Path("scratch_copy", scratch_copy)
      .str();
}

std::string JsonFailedSource(const std::string& path, const std::string& error) {
  return JsonObject("source").Path("path", path).Text("status", "failed").Text("error", error).str();
}

std::string JsonSummary(const Totals& totals, bool dry_run) {
  JsonObject json("summary");
  json.Number("pages", totals.pages)
      .Number("changed", totals.changed)
      .Number("replacements", totals.replacements)
      .Number("failed", totals.failed)
      .Number("excluded", totals.excluded)
      .Number("passed_over", totals.passed_over);
  // In a dry run "changed" stands alone, for the pages that would change.
  if (!dry_run)
    json.Number("rewritten", totals.changed).Number("unchanged", totals.pages - totals.failed - totals.changed);
  if (totals.years != 0) json.Number("years", totals.years).Member("notices", JsonNotices(totals.notices));
  return json.str();
}

}  // namespace quillane

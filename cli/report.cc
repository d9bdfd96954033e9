/*
 * Turns page previews and run counts into text: a line of figures, a unified diff, a JSON object,
 * the closing summary and the warnings. The functions share no state and print nothing; they
 * return strings for the caller to write. Paths and sample lines go through ShowBytes before they
 * are joined in, as control bytes shown raw could break up a line.
 */
#include "report.h"

#include <cstdio>

#include "engine/preview.h"

#include "engine/show_bytes.h"

namespace quillane {
namespace {

std::string Count(std::uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// "UTF-8: 1 in the encoding, 2 named, 0 decimal, 0 hexadecimal".
std::string FormsSaid(const PageOutcome& o) {
  // by_form is indexed by the numeric value of Form.
  const auto n = [&](Form form) { return std::to_string(o.by_form[static_cast<std::size_t>(form)]); };
  return o.encoding + ": " + n(Form::kEncoding) + " in the encoding, " + n(Form::kNamed) +
         " named, " + n(Form::kDecimal) + " decimal, " + n(Form::kHex) + " hexadecimal";
}

}  // namespace

std::string PageLine(const PagePreview& page) {
  const PageOutcome& o = page.outcome;
  std::string line = ShowBytes(o.path) + ": ";
  if (!page.changes) {
    line += "unchanged";
  } else {
    line += Count(o.pass_one + o.pass_two, "replacement", "replacements");
    // A page can change in its line ends alone; the split by pass is then left out, as in "0
    // replacements, 3 line ends changed".
    if (o.pass_one + o.pass_two > 0)
      line += " (pass one " + std::to_string(o.pass_one) + ", pass two " +
              std::to_string(o.pass_two) + ")";
    line += ", " + Count(o.line_ends_changed, "line end", "line ends") + " changed";
  }
  if (!o.encoding.empty()) line += "; " + FormsSaid(o);
  if (page.lf_only) line += "; LF only: read as one line";
  if (page.other_form) line += "; holds the find text in another form (encoding or HTML entity)";
  return line;
}

std::string RunSummary(std::uint64_t rewritten, std::uint64_t unchanged,
                       std::uint64_t replacements) {
  return Count(rewritten, "page", "pages") + " rewritten, " + std::to_string(unchanged) +
         " unchanged, " + Count(replacements, "replacement", "replacements");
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
  // Without samples there is no header either, so the caller gets an empty string.
  if (page.samples.empty()) return {};
  const auto paint = [color](const char* code, const std::string& text) {
    // The colour is reset before the line break, which is added outside paint.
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
    diff += paint("36", "@@ -" + range + " +" + range + " @@") + "\n";
    // The removed lines of a hunk all come before the added ones, so its samples are walked twice.
    for (std::size_t k = i; k < j; ++k)
      diff += paint("31", std::string(1, '-').append(ShowBytes(page.samples[k].before))) + "\n";
    for (std::size_t k = i; k < j; ++k)
      diff += paint("32", std::string(1, '+').append(ShowBytes(page.samples[k].after))) + "\n";
    i = j;
  }
  return diff;
}

std::string JsonString(std::string_view text) {
  std::string json(1, '"');
  json.append(ShowBytes(text, ShowAs::kJson)).push_back('"');
  return json;
}

std::string PageJson(const PagePreview& page) {
  const PageOutcome& o = page.outcome;
  std::string json = "{\"path\":" + JsonString(o.path);
  // An error ends the object right after the path, so a reader must not expect the figures in it.
  if (!page.error.empty()) return json + ",\"error\":" + JsonString(page.error) + "}";
  // Both lambdas put the comma first, which works because "path" is already in the object.
  const auto number = [&](const char* name, std::uint64_t n) {
    json += ",\"" + std::string(name) + "\":" + std::to_string(n);
  };
  const auto flag = [&](const char* name, bool b) {
    json += ",\"" + std::string(name) + "\":" + (b ? "true" : "false");
  };
  number("replacements", o.pass_one + o.pass_two);
  number("pass_one", o.pass_one);
  number("pass_two", o.pass_two);
  number("line_ends_changed", o.line_ends_changed);
  flag("changes", page.changes);
  number("bytes_before", o.bytes_before);
  number("bytes_after", o.bytes_after);
  number("remaining", page.remaining);
  flag("lf_only", page.lf_only);
  flag("other_form", page.other_form);
  if (o.encoding.empty()) return json + "}";
  json += ",\"encoding\":" + JsonString(o.encoding) + ",\"forms\":{";
  // These names have to follow the numeric order of Form, since the same index picks the name and
  // the count.
  const char* const names[kForms] = {"encoding", "named", "decimal", "hex"};
  // The first name gets no comma, as the forms object has only just been opened.
  for (std::size_t form = 0; form < kForms; ++form)
    json += (form > 0 ? ",\"" : "\"") + std::string(names[form]) + "\":" + std::to_string(o.by_form[form]);
  // One brace closes "forms", the other the page.
  return json + "}}";
}

}  // namespace quillane

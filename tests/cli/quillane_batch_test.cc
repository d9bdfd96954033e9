// The command-line front end, run as a process.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support.h"

namespace quillane {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

using Outcome = testing::ProcessResult;

Outcome RunBatch(std::vector<std::string> args, const std::vector<std::string>& env = {}) {
  args.insert(args.begin(), QUILLANE_BATCH);
  return testing::RunProcess(args, env);
}

TEST(QuillaneBatch, RewritesEveryFileGivenAndPrintsNothing) {
  TempDir dir;
  WriteFile(dir / "a.html", "(c) 2002\r\n");
  WriteFile(dir / "-b.css", "(c) 2002\n");
  const Outcome o = RunBatch({"--find=(c) 2002", "--replace", "(c) 2003", "--", dir / "a.html",
                              "-b.css", dir / "a.html"});
  // "-b.css" is relative and does not exist here: the batch stops there.
  EXPECT_EQ(o.exit_code, 1);
  EXPECT_EQ(o.err, "quillane-batch: -b.css: File not found\n");
  EXPECT_EQ(ReadFile(dir / "a.html"), "(c) 2003\r\n");

  const Outcome ok = RunBatch({"--find", "2002", "--replace=", dir / "-b.css"});
  EXPECT_EQ(ok.exit_code, 0);
  EXPECT_EQ(ok.out + ok.err, "");
  EXPECT_EQ(ReadFile(dir / "-b.css"), "(c) \n\r\n");
}

TEST(QuillaneBatch, AFailureIsOneLineOfPrintableText) {
  TempDir dir;
  const std::string odd = dir / "caf\xc3\xa9\n\xfe\\.html";
  struct Case {
    std::string locale, path, line;
  };
  const std::vector<Case> cases = {
      {"C.UTF-8", odd, dir / "caf\xc3\xa9\\n\\376\\\\.html: File not found"},
      {"C", odd, dir / "caf\\303\\251\\n\\376\\\\.html: File not found"},
      {"C", dir / std::string(300, 'a'),
       dir / std::string(300, 'a') + ": I/O error 36 (File name too long)"},
  };
  for (const Case& c : cases) {
    const Outcome o = RunBatch({"--find", "x", "--replace", "y", c.path}, {"LC_ALL=" + c.locale});
    EXPECT_EQ(o.exit_code, 1);
    EXPECT_EQ(o.err, "quillane-batch: " + c.line + "\n") << c.locale;
  }
}

TEST(QuillaneBatch, UsageErrorsExitWithTwo) {
  const std::vector<std::vector<std::string>> cases = {
      {"--find", "x", "--replace", "y"},
      {"--replace", "y", "page.html"},
      {"--find", "x", "page.html"},
      {"--find", "x", "--replace", "y", "--bogus", "page.html"},
      {"--find"},
  };
  for (const auto& args : cases) {
    const Outcome o = RunBatch(args);
    EXPECT_EQ(o.exit_code, 2) << args.size();
    EXPECT_NE(o.err.find("Usage: quillane-batch"), std::string::npos) << o.err;
  }
}

TEST(QuillaneBatch, HelpAndVersion) {
  const Outcome help = RunBatch({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_EQ(help.out.rfind("Usage: quillane-batch --find TEXT --replace TEXT", 0), 0u);
  const Outcome version = RunBatch({"--version"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.out.rfind("quillane-batch ", 0), 0u);
}

}  // namespace
}  // namespace quillane

// Real documentation pages (tests/fixtures/real_docs, with their licences):
// a notice typed once with the copyright sign is replaced in every form it
// takes there, and every other byte of each page stays as it was.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/run/preview.h"
#include "engine/run/replace_batch.h"
#include "tests/support.h"

namespace quillane {
namespace {

using testing::ReadFile;
using testing::SameBytes;
using testing::TempDir;
using testing::WriteFile;

struct RealPage {
  std::string name;
  std::string form;  // how the page spells the notice
  std::string replaced;  // what the new notice is there
  std::string encoding;
};

TEST(RealDocs, ANoticeTypedOnceIsReplacedInEveryFormItTakes) {
  const std::string find = "Copyright \xc2\xa9", notice = "\xc2\xa9 Copyright";
  const std::vector<RealPage> pages = {
      {"libffi-index.html", "Copyright &copy;", "&copy; Copyright", "UTF-8"},
      {"bzip2-manual-start.html", "Copyright \xc2\xa9", "\xc2\xa9 Copyright", "UTF-8"},
  };
  TempDir dir;
  std::vector<FileListEntry> list;
  std::vector<std::string> originals;
  for (const RealPage& page : pages) {
    originals.push_back(ReadFile(SOURCE_DIR "/tests/fixtures/real_docs/" + page.name));
    WriteFile(dir / page.name, originals.back());
    list.push_back({dir / page.name, true});
  }
  // Matching the bytes typed finds the UTF-8 sign only.
  for (std::size_t i = 0; i < pages.size(); ++i)
    EXPECT_EQ(PreviewPage(list[i].path, find, notice).outcome.pass_one, i == 0 ? 0u : 1u)
        << pages[i].name;
  std::vector<PageOutcome> done;
  RunReplaceBatch(VectorFileList(list), find, notice,
                  {.page_rewritten = [&](const PageOutcome& o) { done.push_back(o); },
                   .mode = {.every_form = true, .keep_line_ends = true}});
  ASSERT_EQ(done.size(), pages.size());
  for (std::size_t i = 0; i < pages.size(); ++i) {
    std::string expected = originals[i];
    const std::size_t at = expected.find(pages[i].form);
    ASSERT_NE(at, std::string::npos) << pages[i].name;
    expected.replace(at, pages[i].form.size(), pages[i].replaced);
    EXPECT_TRUE(SameBytes(expected, ReadFile(list[i].path))) << pages[i].name;
    EXPECT_EQ(done[i].pass_one + done[i].pass_two, 1u) << pages[i].name;
    EXPECT_EQ(done[i].encoding, pages[i].encoding) << pages[i].name;
  }
}

}  // namespace
}  // namespace quillane

// The command line's page list gives back every path as it was added, in
// order, whatever it shares with the paths around it.

#include "cli/options/page_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillane {
namespace {

TEST(PageList, GivesBackEveryPathInOrder) {
  std::vector<std::string> paths = {"", "a", "a", "ab", "a", "", "/site/x.html", "/site/x.htm"};
  for (int folder = 0; folder < 7; ++folder)
    for (int page = 0; page < 9; ++page)
      paths.push_back("/site/" + std::to_string(folder) + "/page-" + std::to_string(page) + ".html");
  paths.push_back(std::string(300, 'x'));  // lengths of more than one digit
  paths.push_back(std::string(200, 'x') + "\n\xe9\x01");
  paths.push_back(std::string(70000, 'y'));
  paths.push_back("relative/page.html");
  PageList list;
  for (const std::string& path : paths) list.Add(path);
  ASSERT_EQ(list.size(), paths.size());
  for (std::size_t i = paths.size(); i-- > 0;) {
    EXPECT_EQ(list[i].path, paths[i]) << i;
    EXPECT_TRUE(list[i].checked);
  }
}

}  // namespace
}  // namespace quillane

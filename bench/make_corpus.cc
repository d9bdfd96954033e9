// Makes the benchmark's corpora, the same bytes on every run.
//
//   quillane-corpus a|b|c|d|e DIR
//
//   a  one 1 GiB page of CR LF lines of about 80 bytes, the notice on about
//      one line in 50                                    DIR/a/big.html
//   b  20,000 pages of about 8 KiB in 100 directories    DIR/b/dNN/pNNNNN.html
//   c  one 256 MiB page with LF line ends only, which reads as a single
//      line, the notice near its end                     DIR/c/long.html
//   d  a typical site: 2,000 pages of 2 to 60 KiB, a third with LF line
//      ends, the rest CR LF                              DIR/d/sNN/pNNNN.html
//   e  as b, five times over: 100,000 pages in 500 directories
//                                                        DIR/e/dNNN/pNNNNNN.html

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr char kNotice[] = "Copyright 2002 Acme";

// A small fixed generator, so the corpora do not depend on the library.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return state_;
  }
  std::size_t Below(std::size_t n) { return static_cast<std::size_t>(Next() % n); }

 private:
  std::uint64_t state_;
};

const char* const kWords[] = {"<div", "class=\"item\">", "<a", "href=\"/news/2002/index.html\">",
                              "News", "</a>", "<span>", "the", "quick", "web", "site", "page",
                              "</span>", "<p>", "</p>", "style=\"color:#336699\"", "&nbsp;",
                              "updated", "archive", "<li>", "</li>", "menu"};

// One line of HTML of about 80 bytes, without its line end.
std::string Line(Random& random, bool with_notice) {
  std::string line(random.Below(8), ' ');
  if (with_notice) line += "<p class=\"footer\">&copy; ";
  while (line.size() < 70 + random.Below(20)) {
    line += kWords[random.Below(sizeof kWords / sizeof kWords[0])];
    line += ' ';
  }
  if (with_notice) line += std::string(kNotice) + "</p>";
  return line;
}

// Appends lines to `out` until it holds `size` bytes or more.
void AppendLines(std::string& out, std::size_t size, Random& random, const char* line_end) {
  while (out.size() < size) {
    out += Line(random, random.Below(50) == 0);
    out += line_end;
  }
}

void Write(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() ||
      std::fclose(f) != 0) {
    std::perror(path.c_str());
    std::exit(1);
  }
}

void Folder(const std::string& path) { ::mkdir(path.c_str(), 0755); }

std::string Numbered(const char* prefix, int n, int width) {
  char name[32];
  std::snprintf(name, sizeof name, "%s%0*d", prefix, width, n);
  return name;
}

void MakeBigPage(const std::string& dir) {
  Folder(dir);
  Random random(1);
  std::FILE* f = std::fopen((dir + "/big.html").c_str(), "wb");
  std::string block;
  const std::size_t total = std::size_t{1} << 30;
  for (std::size_t written = 0; written < total; written += block.size()) {
    block.clear();
    AppendLines(block, std::min<std::size_t>(std::size_t{1} << 20, total - written), random, "\r\n");
    std::fwrite(block.data(), 1, block.size(), f);
  }
  std::fclose(f);
}

// Pages of about 8 KiB, 200 in each of `folders` folders.
void MakeManyPages(const std::string& dir, int folders) {
  Folder(dir);
  Random random(2);
  const int digits = folders > 100 ? 3 : 2;
  for (int d = 0; d < folders; ++d) {
    const std::string folder = dir + "/" + Numbered("d", d, digits);
    Folder(folder);
    for (int p = 0; p < 200; ++p) {
      std::string page;
      AppendLines(page, 8 * 1024, random, "\r\n");
      Write(folder + "/" + Numbered("p", d * 200 + p, digits + 3) + ".html", page);
    }
  }
}

void MakeLongLine(const std::string& dir) {
  Folder(dir);
  Random random(3);
  std::string page;
  const std::size_t total = std::size_t{256} << 20;
  page.reserve(total + 200);
  while (page.size() < total - 4096) {
    page += Line(random, false);
    page += '\n';
  }
  page += Line(random, true) + "\n";
  AppendLines(page, total, random, "\n");
  Write(dir + "/long.html", page);
}

void MakeSite(const std::string& dir) {
  Folder(dir);
  Random random(4);
  for (int p = 0; p < 2000; ++p) {
    const std::string folder = dir + "/" + Numbered("s", p / 100, 2);
    if (p % 100 == 0) Folder(folder);
    std::string page;
    AppendLines(page, (2 + random.Below(59)) * 1024, random, p % 3 == 0 ? "\n" : "\r\n");
    Write(folder + "/" + Numbered("p", p, 4) + ".html", page);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || std::strlen(argv[1]) != 1 || std::strchr("abcde", argv[1][0]) == nullptr) {
    std::fprintf(stderr, "Usage: quillane-corpus a|b|c|d|e DIR\n");
    return 2;
  }
  const std::string dir = std::string(argv[2]) + "/" + argv[1];
  switch (argv[1][0]) {
    case 'a': MakeBigPage(dir); break;
    case 'b': MakeManyPages(dir, 100); break;
    case 'c': MakeLongLine(dir); break;
    case 'd': MakeSite(dir); break;
    case 'e': MakeManyPages(dir, 500); break;
  }
  return 0;
}

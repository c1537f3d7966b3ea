// The small pieces of a run: the transfer display's arithmetic, redirect locations, local files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <set>

#include "engine/crawler.h"
#include "engine/local_file.h"
#include "engine/progress_text.h"
#include "engine/redirect_location.h"
#include "support/file_size_limit.h"
#include "support/temp_dir.h"

namespace tk {
namespace {

TEST(FileProgress, ChunksOfAKnownSize) {
  FileProgress p;
  p.Begin("2048", 100);
  const char* texts[] = {"   1023/2048", "   2046/2048", "   2048/2048"};
  const int bars[] = {49, 99, 100};
  const int sizes[] = {1023, 1023, 2};
  for (int i = 0; i < 3; ++i) {
    p.Add(sizes[i]);
    EXPECT_EQ(p.ByteText(), texts[i]);
    EXPECT_EQ(p.Percent(), bars[i]);
  }
}

TEST(FileProgress, UnknownSizeAndRate) {
  FileProgress p;
  p.Begin("", 0);
  p.Add(1023);
  EXPECT_EQ(p.ByteText(), "   1023/???");
  EXPECT_EQ(p.Percent(), 0);
  p.Begin("abc", 5);
  EXPECT_EQ(p.Total(), 0);
  EXPECT_EQ(p.Bytes(), 0);
  p.Add(100000);
  EXPECT_EQ(p.RateText(5 + 1000), "");  // the first second shows no rate
  EXPECT_EQ(p.RateText(5 + 2000), "50.00KB/S");
}

TEST(FileProgress, TickWrapAndHugeSizes) {
  FileProgress p;
  p.Begin("100000000", 0xFFFFFC18u);  // 1,000 ms before the tick wraps
  p.Add(3000);
  EXPECT_EQ(p.RateText(1000), "1.50KB/S");
  EXPECT_EQ(ProgressPercent(50000000, 100000000), 50);
  EXPECT_EQ(ProgressPercent(99999999, 100000000), 99);
  // Sizes past 2 GiB and near the 64-bit limit.
  EXPECT_EQ(ProgressPercent(3'000'000'000LL, 6'000'000'000LL), 50);
  EXPECT_EQ(ProgressPercent(INT64_MAX / 2, INT64_MAX), 49);
  EXPECT_EQ(ParseSizeText("5000000000"), 5000000000LL);
  EXPECT_EQ(FormatByteProgress(5000000000LL, 0), "5000000000/???");
}

TEST(FormatCounts, FieldsLineUpUnderTheHeading) {
  RunCounters c;
  c.FilesDownloaded = 4;
  c.Errors = 1;
  c.BytesDownloaded = 3000;
  EXPECT_EQ(FormatCounts(c), "\t\t\t       4\t\t               1\t\t       0\t\t\t            3000");
}

TEST(RedirectLocation, FoundAsAWholeFieldNameInAnyCase) {
  struct Row {
    const char* headers;
    const char* expected;  // nullptr: no location
  } rows[] = {
      {"HTTP/1.1 302 Found\r\nLocation: http://h/x\r\nA: b\r\n", "http://h/x"},
      {"HTTP/1.1 302 Found\r\nLocation: /last", "/last"},
      {"HTTP/1.1 302 Found\r\nlocation: http://h/x\r\n", "http://h/x"},
      {"HTTP/1.1 302 Found\r\nLOCATION:\t/tab \r\n", "/tab"},
      {"HTTP/1.1 302 Found\r\nLocation:/x\r\n", "/x"},
      {"HTTP/1.1 302 Found\nLocation: /lf-only\n", "/lf-only"},
      {"HTTP/1.1 302 Found\r\nContent-Location: /wrong\r\nLocation: /right\r\n", "/right"},
      {"HTTP/1.1 302 Found\r\nX-Location: /no\r\nLocationX: /no\r\n", nullptr},
      {"HTTP/1.1 302 Found\r\nContent-Location: /only\r\n\r\n", nullptr},
      {"HTTP/1.1 302 Found\r\n\r\n", nullptr},
  };
  for (const Row& row : rows) {
    std::string loc = "unchanged";
    bool found = FindLocation(row.headers, loc);
    EXPECT_EQ(found, row.expected != nullptr) << row.headers;
    if (row.expected) {
      EXPECT_EQ(loc, row.expected) << row.headers;
    }
  }
}

TEST(RedirectLocation, RelativeLocationsResolveAgainstTheRequest) {
  struct Row {
    const char* location;
    const char* expected;
  } rows[] = {
      {"http://other/x", "http://other/x"},
      {"ftp://f/pub/a.txt", "ftp://f/pub/a.txt"},
      {"https://s/", "https://s/"},
      {"//cdn/y", "http://cdn/y"},
      {"/root.htm", "http://h:8080/root.htm"},
      {"next.htm", "http://h:8080/dir/next.htm"},
      {"../up.htm", "http://h:8080/dir/../up.htm"},
      {"?q=2", "http://h:8080/dir/page.htm?q=2"},
  };
  for (const Row& r : rows)
    EXPECT_EQ(ResolveLocation("h", 8080, "/dir/page.htm?q=1#f", r.location), r.expected) << r.location;
  EXPECT_EQ(ResolveLocation("h", 80, "/", "a"), "http://h/a");
  // A location on an https page stays on https, with the port unless it is 443.
  EXPECT_EQ(ResolveLocation("h", 443, "/d/p", "a", "https"), "https://h/d/a");
  EXPECT_EQ(ResolveLocation("h", 8443, "/d/p", "/a", "https"), "https://h:8443/a");
  EXPECT_EQ(ResolveLocation("h", 443, "/d/p", "//o/a", "https"), "https://o/a");
  EXPECT_EQ(ResolveLocation("h", 443, "/d/p", "http://o/a", "https"), "http://o/a");
}

// A file goes in whole or not at all: its bytes wait in a temporary file beside its place.
TEST(LocalFile, ReplacesWholeOrNotAtAllAndTellsWhatItDid) {
  test::TempDir d;
  const auto names = [&] {
    std::set<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(d.Path())) out.insert(e.path().filename().string());
    return out;
  };
  LocalFile f;
  ASSERT_TRUE(f.Create(d.Path(), "a.bin"));
  std::string big(200000, 'x');
  EXPECT_TRUE(f.Write("abc"));
  EXPECT_TRUE(f.Write(big));
  EXPECT_FALSE(std::filesystem::exists(d / "a.bin"));  // not before it is whole
  ASSERT_TRUE(f.Finish());
  EXPECT_EQ(f.Place(std::nullopt), Placement::New);
  EXPECT_EQ(test::ReadFile(d / "a.bin"), "abc" + big);
  EXPECT_EQ(names(), std::set<std::string>{"a.bin"});

  const struct Row {
    const char* bytes;
    bool finish;  // false: the transfer is cut (discarded)
    Placement placed;
    const char* after;
  } rows[] = {
      {"abc", true, Placement::Changed, "abc"},
      {"abc", true, Placement::Unchanged, "abc"},
      {"ab", true, Placement::Changed, "ab"},
      {"abd", false, Placement::Failed, "ab"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.bytes);
    ASSERT_TRUE(f.Create(d.Path(), "a.bin"));
    f.Write(row.bytes);
    if (row.finish) {
      ASSERT_TRUE(f.Finish());
      EXPECT_EQ(f.Place(std::int64_t{784111777}), row.placed);
    } else {
      f.Discard();
    }
    EXPECT_EQ(test::ReadFile(d / "a.bin"), row.after);
    EXPECT_EQ(names(), std::set<std::string>{"a.bin"});
  }
  struct stat st {};
  ::stat((d / "a.bin").c_str(), &st);
  EXPECT_EQ(st.st_mtim.tv_sec, 784111777);

  // Something other than a file of the copy at its place, or no folder: nothing is begun.
  std::filesystem::create_directory(d / "dir.bin");
  std::filesystem::create_symlink(d / "a.bin", d / "link.bin");
  EXPECT_FALSE(f.Create(d.Path(), "dir.bin"));
  EXPECT_FALSE(f.Create(d.Path(), "link.bin"));
  EXPECT_FALSE(f.Create(d.Path(), "missing/dir/x"));
  EXPECT_EQ(test::ReadFile(d / "a.bin"), "ab");
}

TEST(LocalFile, ADiskThatFailsLeavesNothing) {
  test::TempDir d;
  test::WriteFile(d / "a.bin", "earlier copy");
  LocalFile f;
  ASSERT_TRUE(f.Create(d.Path(), "a.bin"));
  {
    test::FileSizeLimit full(4096);
    f.Write(std::string(100000, 'x'));
  }
  EXPECT_TRUE(f.Failed());
  EXPECT_FALSE(f.Finish());
  EXPECT_EQ(test::ReadFile(d / "a.bin"), "earlier copy");
  std::size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(d.Path())) files += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 1u);
}

}  // namespace
}  // namespace tk

namespace tk {
namespace {

// The log and the display name a URL without its password, and keep every other byte of it.
TEST(WithoutPassword, OnlyThePasswordGoes) {
  const std::pair<const char*, const char*> rows[] = {
      {"ftp://user:secret@host:2121/pub/", "ftp://user@host:2121/pub/"},
      {"http://user:p%40ss:word@host/a?b=c@d", "http://user@host/a?b=c@d"},
      {"ftp://user@host/pub/", "ftp://user@host/pub/"},
      {"ftp://host/pub/a@b:c.txt", "ftp://host/pub/a@b:c.txt"},
      {"http://host:80/?q=x:y@z", "http://host:80/?q=x:y@z"},
      {"ftp://:secret@host/", "ftp://@host/"},
      {"not a url: a@b", "not a url: a@b"},
  };
  for (const auto& [in, out] : rows) EXPECT_EQ(WithoutPassword(in), out) << in;
  EXPECT_EQ(LogLine("ftp://u:pw@h/x", "NG:Not found"), "ftp://u@h/x(NG:Not found)\r\n");
}

}  // namespace
}  // namespace tk

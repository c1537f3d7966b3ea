// The small pieces of a run: the transfer display's arithmetic, redirect locations, local files.
#include <gtest/gtest.h>

#include <unistd.h>

#include "engine/crawler.h"
#include "engine/local_file.h"
#include "engine/progress_text.h"
#include "engine/redirect_location.h"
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

TEST(LocalFile, WritesEverythingAndReportsADiskThatFails) {
  test::TempDir d;
  LocalFile f;
  ASSERT_TRUE(f.Create(d / "a.bin"));
  std::string big(200000, 'x');
  EXPECT_TRUE(f.Write("abc"));
  EXPECT_TRUE(f.Write(big));
  EXPECT_TRUE(f.Close());
  EXPECT_EQ(test::ReadFile(d / "a.bin"), "abc" + big);
  ASSERT_TRUE(f.Create(d / "a.bin"));  // empties the old file
  EXPECT_TRUE(f.Close());
  EXPECT_EQ(test::ReadFile(d / "a.bin"), "");

  if (access("/dev/full", W_OK) == 0) {
    ASSERT_TRUE(f.Create("/dev/full"));
    f.Write("small");  // buffered: the failure shows when it reaches the disk
    EXPECT_FALSE(f.Close());
    EXPECT_TRUE(f.Failed());
  }
  EXPECT_FALSE(f.Create(d / "missing/dir/x"));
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

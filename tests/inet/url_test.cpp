// ParseUrl as a table: canonicalisation, ports, credentials, services and failures.
#include <gtest/gtest.h>

#include <ostream>

#include "inet/inet.h"
#include "inet/url.h"

namespace tk::inet {
namespace {

struct Row {
  const char* text;
  Service service;
  const char* scheme;
  const char* host;
  const char* object;
  int port;
};

// Names the row in test listings by its text (gtest would print the struct's bytes).
void PrintTo(const Row& row, std::ostream* os) {
  for (const char* p = row.text; *p; ++p) {
    auto c = static_cast<unsigned char>(*p);
    if (c > 0x20 && c < 0x7f && c != ';' && c != '"' && c != '\\')
      *os << *p;
    else
      *os << '_';
  }
}

class ParseUrlRows : public ::testing::TestWithParam<Row> {};

TEST_P(ParseUrlRows, SplitsAndCanonicalises) {
  const Row& r = GetParam();
  auto url = ParseUrl(r.text);
  ASSERT_TRUE(url.has_value()) << r.text;
  EXPECT_EQ(url->service, r.service) << r.text;
  EXPECT_EQ(url->scheme, r.scheme) << r.text;
  EXPECT_EQ(url->host, r.host) << r.text;
  EXPECT_EQ(url->object, r.object) << r.text;
  EXPECT_EQ(url->port, r.port) << r.text;
}

const Row kRows[] = {
    // Services and default ports.
    {"http://example.com/index.html", Service::Http, "http", "example.com", "/index.html", 80},
    {"ftp://ftp.example.com/pub/a.txt", Service::Ftp, "ftp", "ftp.example.com", "/pub/a.txt", 21},
    {"https://example.com/", Service::Https, "https", "example.com", "/", 443},
    {"HTTPS://h:8443/a", Service::Https, "https", "h", "/a", 8443},
    {"gopher://example.com/1", Service::Other, "gopher", "example.com", "/1", 70},
    {"HTTP://Example.COM/A", Service::Http, "http", "Example.COM", "/A", 80},
    {"FtP://h/x", Service::Ftp, "ftp", "h", "/x", 21},
    // Explicit ports.
    {"http://example.com:8080/x", Service::Http, "http", "example.com", "/x", 8080},
    {"http://example.com:1/", Service::Http, "http", "example.com", "/", 1},
    {"http://example.com:65535/", Service::Http, "http", "example.com", "/", 65535},
    {"ftp://h:2121/pub/", Service::Ftp, "ftp", "h", "/pub/", 2121},
    {"http://example.com:/x", Service::Http, "http", "example.com", "/x", 80},
    {"http://127.0.0.1:8000/", Service::Http, "http", "127.0.0.1", "/", 8000},
    {"http://[::1]:8000/a", Service::Http, "http", "[::1]", "/a", 8000},
    {"http://[::1]/a", Service::Http, "http", "[::1]", "/a", 80},
    // Empty path.
    {"http://example.com", Service::Http, "http", "example.com", "/", 80},
    {"http://example.com?q=1", Service::Http, "http", "example.com", "/?q=1", 80},
    {"http://example.com#top", Service::Http, "http", "example.com", "/#top", 80},
    {"http://example.com:81", Service::Http, "http", "example.com", "/", 81},
    // Dot segments.
    {"http://h/a/./b", Service::Http, "http", "h", "/a/b", 80},
    {"http://h/a/b/../c", Service::Http, "http", "h", "/a/c", 80},
    {"http://h/a/b/..", Service::Http, "http", "h", "/a/", 80},
    {"http://h/a/b/.", Service::Http, "http", "h", "/a/b/", 80},
    {"http://h/../../x", Service::Http, "http", "h", "/x", 80},
    {"http://h/..", Service::Http, "http", "h", "/", 80},
    {"http://h/./", Service::Http, "http", "h", "/", 80},
    {"http://h/a/.b/..c/", Service::Http, "http", "h", "/a/.b/..c/", 80},
    {"http://h/a//b", Service::Http, "http", "h", "/a//b", 80},
    {"http://h/a/../b?x=/../y", Service::Http, "http", "h", "/b?x=/../y", 80},
    // Percent-encoding in the path only.
    {"http://h/a b.html", Service::Http, "http", "h", "/a%20b.html", 80},
    {"http://h/a\tb", Service::Http, "http", "h", "/a%09b", 80},
    {"http://h/\x7f", Service::Http, "http", "h", "/%7F", 80},
    {"http://h/\xe6\x97\xa5.html", Service::Http, "http", "h", "/%E6%97%A5.html", 80},
    {"http://h/already%20encoded", Service::Http, "http", "h", "/already%20encoded", 80},
    {"http://h/p?q=a b", Service::Http, "http", "h", "/p?q=a b", 80},
    {"http://h/font.eot?#iefix", Service::Http, "http", "h", "/font.eot#iefix", 80},
    {"http://h/font.eot?", Service::Http, "http", "h", "/font.eot", 80},
    {"http://h?", Service::Http, "http", "h", "/", 80},
    {"http://h/p??", Service::Http, "http", "h", "/p??", 80},
    {"http://h/p#?", Service::Http, "http", "h", "/p#?", 80},
    {"http://h/p#frag ment", Service::Http, "http", "h", "/p#frag ment", 80},
    {"http://h/p q?r s#t u", Service::Http, "http", "h", "/p%20q?r s#t u", 80},
    {"http://h/a/../b#x/../y", Service::Http, "http", "h", "/b#x/../y", 80},
    // Control bytes are encoded everywhere, C1 controls and stray bytes too; letters stay.
    {"http://h/p?q=\x1b]0;t\x07#f\x08g", Service::Http, "http", "h", "/p?q=%1B]0;t%07#f%08g", 80},
    {"http://h/p?\xc2\x9b" "31m\x7f", Service::Http, "http", "h", "/p?%C2%9B31m%7F", 80},
    {"http://h/p?caf\xc3\xa9&\xe6\x97\xa5#\xc2\xa0", Service::Http, "http", "h", "/p?caf\xc3\xa9&\xe6\x97\xa5#\xc2\xa0", 80},
    {"http://h/p?\xff\xc3(\xed\xa0\x80", Service::Http, "http", "h", "/p?%FF%C3(%ED%A0%80", 80},
    // Blanks around the text.
    {"  http://h/x  ", Service::Http, "http", "h", "/x", 80},
    // Other schemes with an authority.
    {"file://server/share/x", Service::Other, "file", "server", "/share/x", 0},
};

INSTANTIATE_TEST_SUITE_P(Table, ParseUrlRows, ::testing::ValuesIn(kRows));

TEST(ParseUrl, Failures) {
  const char* bad[] = {
      "",
      "   ",
      "example.com/index.html",  // no scheme
      "/just/a/path",
      "://h/x",
      "1http://h/",              // a scheme begins with a letter
      "ht tp://h/",
      "http://",                 // empty host
      "http:///x",
      "http://:80/x",
      "http://user@/x",
      "http://h:0/",             // port out of range
      "http://h:65536/",
      "http://h:99999999999/",
      "http://h:-1/",
      "http://h:8o/",
      "http:h/x",                // no authority
      "mailto:someone@example.com",
      "file:///C:/x",            // empty host
      "http://h o/x",            // a blank inside the host
  };
  for (const char* text : bad) EXPECT_FALSE(ParseUrl(text).has_value()) << '"' << text << '"';
}

TEST(ParseUrl, Credentials) {
  auto url = ParseUrl("http://alice:s3cret@example.com:8080/private/");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->user, "alice");
  EXPECT_EQ(url->password, "s3cret");
  EXPECT_EQ(url->host, "example.com");
  EXPECT_EQ(url->port, 8080);
  EXPECT_EQ(url->object, "/private/");

  url = ParseUrl("ftp://bob@ftp.example.com/pub/");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->user, "bob");
  EXPECT_EQ(url->password, "");
  EXPECT_EQ(url->host, "ftp.example.com");

  // Percent-encoded user and password are decoded; the last "@" ends the user info.
  url = ParseUrl("http://a%40b:p%3Aw@d@h/");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->user, "a@b");
  EXPECT_EQ(url->password, "p:w@d");
  EXPECT_EQ(url->host, "h");

  url = ParseUrl("http://h/no-credentials");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->user, "");
  EXPECT_EQ(url->password, "");

  // An "@" in the path is not user info.
  url = ParseUrl("http://h/a@b");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->host, "h");
  EXPECT_EQ(url->object, "/a@b");
  EXPECT_EQ(url->user, "");
}

TEST(RemoveDotSegments, Rfc3986Examples) {
  EXPECT_EQ(RemoveDotSegments("/a/b/c/./../../g"), "/a/g");
  EXPECT_EQ(RemoveDotSegments("/mid/content=5/../6"), "/mid/6");
  EXPECT_EQ(RemoveDotSegments("/"), "/");
  EXPECT_EQ(RemoveDotSegments(""), "/");
}

TEST(WireObject, EncodesQueryAndCutsFragment) {
  EXPECT_EQ(WireObject("/p%20q?r s#t u"), "/p%20q?r%20s");
  EXPECT_EQ(WireObject("/x"), "/x");
  EXPECT_EQ(WireObject(""), "/");
  EXPECT_EQ(WireObject("#only"), "/");
}

TEST(PercentDecode, LeavesMalformedEscapes) {
  EXPECT_EQ(PercentDecode("a%20b"), "a b");
  EXPECT_EQ(PercentDecode("100%"), "100%");
  EXPECT_EQ(PercentDecode("%zz%4"), "%zz%4");
}

}  // namespace
}  // namespace tk::inet

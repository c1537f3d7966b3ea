// Whole runs against the local test server for what a run tells a server about itself and what
// it keeps from it: the user agent, cookies, logins from the URL, and the limits a user sets on a
// copy (maximum file size, unlimited layers).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>

#include "settings/project.h"
#include "support/crawl_fixture.h"
#include "support/test_servers.h"

namespace tk::test {
namespace {

class IdentityEndToEnd : public CrawlFixture {
 protected:
  IdentityEndToEnd() : CrawlFixture(Network::Local) {
    unsetenv("http_proxy");
    unsetenv("no_proxy");
    unsetenv("NO_PROXY");
    freshLog = true;
  }
  ~IdentityEndToEnd() override { unsetenv("http_proxy"); }

  // One run in a fresh log, the host told only of this run: the whole log.
  std::string Run() {
    host.box.clear();
    host.files.clear();
    host.chunks.clear();
    host.passwordAsks = 0;
    host.startUrls = startUrls;
    host.passwords = passwords;
    return CrawlFixture::Run();
  }
  // The local name the log gives `url`, or "".
  static std::string SavedAs(const std::string& log, const std::string& url) {
    const std::string key = url + "(OK:Saved as[";
    const std::size_t at = log.find(key);
    if (at == std::string::npos) return {};
    const std::size_t from = at + key.size();
    return log.substr(from, log.find("])", from) - from);
  }
  // Every value a request header had in the server's log, in request order.
  static std::vector<std::string> HeaderValues(const HttpStats& stats, const std::string& name) {
    std::vector<std::string> out;
    const std::regex re("\"" + name + "\": \"([^\"]*)\"");
    for (std::sregex_iterator it(stats.json.begin(), stats.json.end(), re), end; it != end; ++it)
      out.push_back((*it)[1]);
    return out;
  }
  // The names of the cookies in a saved /__/headers answer: what the request it answered carried.
  static std::set<std::string> CookieNames(const std::string& headers) {
    std::set<std::string> names;
    const std::size_t at = headers.find("Cookie: ");
    if (at == std::string::npos) return names;
    std::string line = headers.substr(at + 8, headers.find('\n', at) - at - 8);
    std::regex pair("([^=; ]+)=");
    for (std::sregex_iterator it(line.begin(), line.end(), pair), end; it != end; ++it) names.insert((*it)[1]);
    return names;
  }

  TempDir site;
  std::vector<std::string> startUrls;
  std::deque<std::optional<Credentials>> passwords;
};

TEST_F(IdentityEndToEnd, TheUserAgentGoesWithEveryRequestInTurnOrSentAhead) {
  // Held to its site and without the cache, the run sends a page's links ahead of their turn.
  std::string index = "<html>";
  for (int i = 0; i < 12; ++i) index += "<a href=p" + std::to_string(i) + ".html>p</a>";
  WriteFile(site / "index.html", index + "</html>");
  for (int i = 0; i < 12; ++i) WriteFile(site / ("p" + std::to_string(i) + ".html"), "<html>p</html>");
  auto server = HttpTestServer::Start(site.Path());
  startUrls = {server->Url("/index.html")};
  struct Row {
    const char* userAgent;
    const char* sent;
  } rows[] = {
      {"", "trawlkit"},
      {"Mozilla/5.0 (X11; Linux x86_64) Firefox/128.0", "Mozilla/5.0 (X11; Linux x86_64) Firefox/128.0"},
      // A project file cannot add a header of its own through the user agent.
      {"bot\r\nX-Injected: 1", "botX-Injected: 1"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.userAgent);
    server->Reset();
    settings.UserAgent = row.userAgent;
    Run();
    EXPECT_EQ(counters.FilesDownloaded, 13);
    const HttpStats stats = server->Stats();
    const std::vector<std::string> agents = HeaderValues(stats, "user-agent");
    EXPECT_EQ(static_cast<int>(agents.size()), stats.requests);
    EXPECT_GE(stats.requests, 13);
    for (const std::string& agent : agents) EXPECT_EQ(agent, row.sent);
    EXPECT_EQ(stats.json.find("x-injected"), std::string::npos);
  }
}

TEST_F(IdentityEndToEnd, CookiesSetByTheSiteGoBackByTheirRules) {
  // Through the test server as a proxy, the run meets a site of several host names.
  auto server = HttpTestServer::Start(site.Path());
  setenv("http_proxy", server->Origin().c_str(), 1);
  std::filesystem::create_directories(site / "sub");
  WriteFile(site / "sub/x.html", "<html>sub</html>");
  const std::string set =
      "/__/cookie?set=host%3D1%3B%20Path%3D/"
      "&set=dom%3D2%3B%20Domain%3Dsite.test%3B%20Path%3D/"
      "&set=sub%3D3%3B%20Path%3D/sub/"
      "&set=sec%3D4%3B%20Path%3D/%3B%20Secure"
      "&set=gone%3D5%3B%20Path%3D/%3B%20Max-Age%3D0"
      "&set=old%3D6%3B%20Path%3D/%3B%20Expires%3DThu,%2001%20Jan%201970%2000:00:00%20GMT"
      "&set=later%3D7%3B%20Path%3D/%3B%20Max-Age%3D3600";
  const std::string renew = "/__/cookie?set=host%3D9%3B%20Path%3D/";
  struct Row {
    std::string url;
    std::set<std::string> cookies;
  } rows[] = {
      {"http://www.site.test/__/headers?before", {}},
      {"http://www.site.test" + set, {}},
      {"http://www.site.test/__/headers?p=1", {"host", "dom", "later"}},
      {"http://www.site.test/sub/x.html", {"host", "dom", "sub", "later"}},
      {"http://other.site.test/__/headers?p=2", {"dom"}},
      {"http://elsewhere.test/__/headers?p=3", {}},
      {"http://www.site.test" + renew, {"host", "dom", "later"}},
      {"http://www.site.test/__/headers?p=4", {"host", "dom", "later"}},
  };
  std::string index = "<html>";
  for (const Row& row : rows) index += "<a href=\"" + row.url + "\">x</a>";
  WriteFile(site / "index.html", index + "</html>");
  settings.SameSiteOnly = 0;
  startUrls = {"http://www.site.test/index.html"};
  const std::string log = Run();
  EXPECT_EQ(counters.Errors, 0) << log;
  const HttpStats stats = server->Stats();
  // What each request carried, in crawl order (the proxy sees the whole URL as the path).
  std::map<std::string, std::string> carried;
  const std::regex entry("\"path\": \"([^\"]*)\", \"headers\": \\{([^}]*)\\}");
  for (std::sregex_iterator it(stats.json.begin(), stats.json.end(), entry), end; it != end; ++it) {
    const std::string headers = (*it)[2];
    std::smatch cookie;
    carried[(*it)[1]] = std::regex_search(headers, cookie, std::regex("\"cookie\": \"([^\"]*)\"")) ? "Cookie: " + cookie[1].str() + "\n" : "";
  }
  for (const Row& row : rows) {
    SCOPED_TRACE(row.url);
    ASSERT_TRUE(carried.count(row.url)) << stats.json;
    EXPECT_EQ(CookieNames(carried[row.url]), row.cookies) << carried[row.url];
  }
  EXPECT_NE(carried["http://www.site.test/__/headers?p=4"].find("host=9"), std::string::npos);
}

TEST_F(IdentityEndToEnd, ACookieSetByOnePageGoesWithTheRequestsSentAheadAfterIt) {
  // The first link sets the cookie while the later ones are already on their way: each later
  // answer the copy keeps must be the one to a request that carried it.
  std::string index = "<html><a href=\"/__/cookie?set=consent%3Dyes%3B%20Path%3D/\">c</a>";
  for (int i = 0; i < 8; ++i) index += "<a href=\"/__/headers?p=" + std::to_string(i) + "\">h</a>";
  WriteFile(site / "index.html", index + "</html>");
  auto server = HttpTestServer::Start(site.Path());
  startUrls = {server->Url("/index.html")};
  const std::string log = Run();
  EXPECT_EQ(counters.FilesDownloaded, 10) << log;
  for (int i = 0; i < 8; ++i) {
    const std::string name = SavedAs(log, server->Url("/__/headers?p=" + std::to_string(i)));
    ASSERT_FALSE(name.empty()) << log;
    EXPECT_EQ(CookieNames(ReadFile(save / name)), std::set<std::string>{"consent"}) << i;
  }
}

TEST_F(IdentityEndToEnd, AnAnswerFromTheCacheSetsNoCookieButItsRevalidationDoes) {
  // The cookies of a run come from the server's live answers: a 304 that revalidates a cached
  // page sets what it carries, and the cached page's own Set-Cookie (from an earlier run) is
  // neither kept in the cache nor set again.
  auto server = HttpTestServer::Start(site.Path());
  WriteFile(site / "index.html",
            "<html><a href=\"/__/cookie?etag=%22v1%22&set=first%3D1%3B%20Path%3D/&set304=again%3D2%3B%20Path%3D/\">c</a>"
            "<a href=\"/__/headers\">h</a></html>");
  settings.UseCache = 1;
  startUrls = {server->Url("/index.html")};
  struct Row {
    const char* run;
    std::set<std::string> cookies;
  } rows[] = {{"first run: the 200 sets its cookie", {"first"}}, {"second run: the 304 sets its own", {"again"}}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.run);
    const std::string log = Run();
    EXPECT_EQ(counters.Errors, 0) << log;
    EXPECT_EQ(CookieNames(ReadFile(save / SavedAs(log, server->Url("/__/headers")))), row.cookies);
  }
  for (auto& e : std::filesystem::recursive_directory_iterator(cache.Path())) {
    if (e.is_regular_file()) {
      EXPECT_EQ(ReadFile(e.path()).find("first=1"), std::string::npos) << e.path();
    }
  }
}

TEST_F(IdentityEndToEnd, ABrowsersCookiesTxtIsLoadedAtTheStart) {
  auto server = HttpTestServer::Start(site.Path());
  setenv("http_proxy", server->Origin().c_str(), 1);
  WriteFile(site / "cookies.txt",
            "# Netscape HTTP Cookie File\r\n"
            "\r\n"
            "www.site.test\tFALSE\t/\tFALSE\t0\tsession\tA\r\n"
            "#HttpOnly_.site.test\tTRUE\t/\tFALSE\t2147483647\thttponly\tB\r\n"
            ".site.test\tTRUE\t/\tFALSE\t1\texpired\tC\r\n"
            ".site.test\tTRUE\t/\tTRUE\t2147483647\tsecure\tD\r\n"
            "www.site.test\tFALSE\t/private/\tFALSE\t0\tpath\tE\n"
            "not a cookie line\n");
  struct Row {
    std::string url;
    std::set<std::string> cookies;
  } rows[] = {
      {"http://www.site.test/__/headers?p=1", {"session", "httponly"}},
      {"http://www.site.test/private/x.html", {"session", "httponly", "path"}},
      {"http://other.site.test/__/headers?p=2", {"httponly"}},
      {"http://site.test.elsewhere/__/headers?p=3", {}},
  };
  std::string index = "<html>";
  for (const Row& row : rows) index += "<a href=\"" + row.url + "\">x</a>";
  WriteFile(site / "index.html", index + "</html>");
  std::filesystem::create_directories(site / "private");
  WriteFile(site / "private/x.html", "<html>private</html>");
  settings.SameSiteOnly = 0;
  settings.LoadCookies = (site / "cookies.txt").string();
  startUrls = {"http://www.site.test/index.html"};
  const std::string log = Run();
  EXPECT_EQ(log.find("Failed in loading cookies"), std::string::npos);
  const std::string stats = server->Stats().json;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.url);
    const std::size_t at = stats.find("\"path\": \"" + row.url + "\"");
    ASSERT_NE(at, std::string::npos);
    const std::string entry = stats.substr(at, stats.find('}', at) - at);
    std::smatch cookie;
    std::string carried;
    if (std::regex_search(entry, cookie, std::regex("\"cookie\": \"([^\"]*)\""))) carried = "Cookie: " + cookie[1].str();
    EXPECT_EQ(CookieNames(carried), row.cookies) << carried;
  }
}

TEST_F(IdentityEndToEnd, ACookiesTxtThatCannotBeReadIsOneLineAndTheRunGoesOn) {
  auto server = HttpTestServer::Start(site.Path());
  WriteFile(site / "index.html", "<html>home</html>");
  std::filesystem::create_directories(site / "folder");
  const std::string fifo = (site / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Row {
    std::string path;
    std::string reason;
  } rows[] = {
      {(site / "missing.txt").string(), "No such file or directory"},
      {(site / "folder").string(), "Not a regular file"},
      {fifo, "Not a regular file"},
      {"/dev/zero", "Not a regular file"},
  };
  startUrls = {server->Url("/index.html")};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    settings.LoadCookies = row.path;
    EXPECT_EQ(Lines(Run()), "Failed in loading cookies from[" + row.path + "]:" + row.reason + "\r\n" +
                                server->Url("/index.html") + "(OK:Saved as[index.html])\r\n");
    EXPECT_EQ(counters.FilesDownloaded, 1);
    EXPECT_EQ(counters.Errors, 0);
  }
}

TEST_F(IdentityEndToEnd, ALoginInTheUrlIsUsedAndItsPasswordShownNowhere) {
  auto server = HttpTestServer::Start(site.Path());
  const std::string port = std::to_string(server->Port());
  settings.UseCache = 1;
  struct Row {
    const char* what;
    std::string url;  // after "http://"
    std::deque<std::optional<Credentials>> asked;
    int asks;
  } rows[] = {
      // The route is told the password in base64, so that only the login spells it.
      {"basic", "bob:s3cret@127.0.0.1:" + port + "/__/basic?user=bob&pw64=czNjcmV0&etag=%22b%22", {}, 0},
      {"digest", "bob:s3cret@127.0.0.1:" + port + "/__/digest?user=bob&pw64=czNjcmV0&etag=%22d%22", {}, 0},
      {"an escaped colon", "bob:s3cret%3Ax@127.0.0.1:" + port + "/__/basic?user=bob&pw64=czNjcmV0Ong=&etag=%22c%22",
       {}, 0},
      {"a wrong password, then the question",
       "bob:wrong@127.0.0.1:" + port + "/__/digest?user=bob&pw64=czNjcmV0&etag=%22w%22", {Credentials{"bob", "s3cret"}},
       1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::filesystem::remove_all(save.Path());
    std::filesystem::create_directories(save.Path());
    startUrls = {"http://" + row.url};
    passwords = row.asked;
    const std::string log = Run();
    const std::string shown = "http://bob@" + row.url.substr(row.url.find('@') + 1);
    EXPECT_EQ(Lines(log), shown + "(OK:Saved as[" + SavedAs(log, shown) + "])\r\n");
    EXPECT_EQ(ReadFile(save / SavedAs(log, shown)), "welcome bob");
    EXPECT_EQ(host.passwordAsks, row.asks);
    // Neither the log, the display, the terminal's text nor the cache holds the password.
    EXPECT_EQ(host.box.find("s3cret"), std::string::npos);
    EXPECT_EQ(host.box.find("wrong"), std::string::npos);
    for (const std::string& file : host.files) EXPECT_EQ(file.find("s3cret"), std::string::npos) << file;
    for (auto& e : std::filesystem::recursive_directory_iterator(cache.Path())) {
      if (!e.is_regular_file()) continue;
      const std::string bytes = ReadFile(e.path());
      EXPECT_EQ(bytes.find("s3cret"), std::string::npos) << e.path();
      EXPECT_EQ(bytes.find("bob:"), std::string::npos) << e.path();
    }
  }
  // A project saved with such a URL keeps the user, not the password.
  ProjectSettings project;
  project.StartUrls = {"http://bob:s3cret@127.0.0.1:" + port + "/__/basic?user=bob", "http://h/a@b"};
  ScopedConfigHome config;
  ASSERT_TRUE(SaveProject(project, (save / "p.tkp").string()));
  const std::string file = ReadFile(save / "p.tkp");
  EXPECT_EQ(file.find("s3cret"), std::string::npos) << file;
  EXPECT_NE(file.find("URL0=\"http://bob@127.0.0.1:" + port + "/__/basic?user=bob\""), std::string::npos) << file;
  EXPECT_NE(file.find("URL1=\"http://h/a@b\""), std::string::npos) << file;
}

TEST_F(IdentityEndToEnd, AFileOverTheMaximumSizeIsNeitherSavedNorReadWhole) {
  auto server = HttpTestServer::Start(site.Path());
  std::string big = "<html>";
  while (big.size() < 30000) big += "<a href=never.html>x</a>";
  WriteFile(site / "big.html", big + "</html>");
  WriteFile(site / "never.html", "<html>never</html>");
  struct Row {
    const char* path;
    long long maxSize;
    bool saved;
    std::int64_t mostRead;  // bytes read at the most
  } rows[] = {
      {"/__/bytes/a.bin?n=5000", 4000, false, 0},        // announced: not read at all
      {"/__/bytes/b.bin?n=4000", 4000, true, 4000},      // at the limit: kept
      {"/__/nolength/c.bin?n=50000", 10000, false, 10000},
      {"/__/chunked/d.bin?n=50000", 10000, false, 10000},
      {"/big.html", 20000, false, 0},                    // a page: not saved, its links not followed
      {"/__/bytes/e.bin?n=5000", 0, true, 5000},          // 0: no limit
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    std::filesystem::remove_all(save.Path());
    std::filesystem::create_directories(save.Path());
    settings.MaxSize = row.maxSize;
    startUrls = {server->Url("/index.html")};
    WriteFile(site / "index.html", std::string("<html><img src=\"") + row.path + "\"><a href=\"" + row.path + "\">x</a></html>");
    const std::string log = Run();
    const std::string url = server->Url(row.path);
    std::int64_t total = 0;
    for (std::int64_t n : host.chunks) total += n;
    const std::int64_t index = static_cast<std::int64_t>(ReadFile(site / "index.html").size());
    EXPECT_LE(total - index, row.mostRead);
    if (row.saved) {
      EXPECT_NE(Lines(log).find(url + "(OK:Saved as["), std::string::npos) << log;
      EXPECT_EQ(counters.FilesSkipped, 0);
    } else {
      EXPECT_EQ(Lines(log), server->Url("/index.html") + "(OK:Saved as[index.html])\r\n" + url +
                                "(SKIPPED:Larger than max size)\r\n");
      EXPECT_EQ(counters.FilesSkipped, 1);
      EXPECT_EQ(counters.FilesDownloaded, 2);
      EXPECT_EQ(counters.Errors, 0);
      EXPECT_EQ(counters.BytesDownloaded, index);
      EXPECT_EQ(SavedFiles(), std::set<std::string>{"index.html"});
      // The link leads to the server, as to any file the copy does not hold.
      EXPECT_NE(ReadFile(save / "index.html").find("href=\"" + url + "\""), std::string::npos);
    }
  }
}

TEST_F(IdentityEndToEnd, UnlimitedLayersFollowAChainOfTenThousandPages) {
  auto server = HttpTestServer::Start();
  constexpr int kChain = 10000;
  const std::string base = "/__/chain/" + std::to_string(kChain) + "/";
  startUrls = {server->Url(base + "0.html")};
  struct Row {
    int unlimited;
    int saved;  // pages saved
  } rows[] = {{0, 11}, {1, kChain}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.unlimited);
    std::filesystem::remove_all(save.Path());
    std::filesystem::create_directories(save.Path());
    settings.LinkLayers = 10;
    settings.UnlimitedLayers = row.unlimited;
    const std::string log = Run();
    EXPECT_NE(log.find(row.unlimited ? "Links to browse:Start pages & unlimited layers\r\n"
                                     : "Links to browse:Start pages & 10layers\r\n"),
              std::string::npos);
    std::string expected;
    for (int i = 0; i < row.saved; ++i)
      expected += server->Url(base + std::to_string(i) + ".html") + "(OK:Saved as[" + std::to_string(i) + ".html])\r\n";
    EXPECT_EQ(Lines(log), expected);
    EXPECT_EQ(counters.Errors, 0);
    EXPECT_EQ(static_cast<int>(SavedFiles().size()), row.saved);
    // Every link to a saved page is local, those of the pages whose scan was put off included.
    for (int i : {0, 62, 63, 64, 65, 127, 128, row.saved - 2}) {
      if (i + 1 >= row.saved) continue;
      EXPECT_EQ(ReadFile(save / (std::to_string(i) + ".html")),
                "<html>" + std::to_string(i) + " <a href=" + std::to_string(i + 1) + ".html>next</a></html>");
    }
    const std::string last = ReadFile(save / (std::to_string(row.saved - 1) + ".html"));
    EXPECT_EQ(last, row.unlimited ? "<html>9999 the end</html>"
                                  : "<html>10 <a href=" + server->Url(base + "11.html") + ">next</a></html>");
  }
}

}  // namespace
}  // namespace tk::test

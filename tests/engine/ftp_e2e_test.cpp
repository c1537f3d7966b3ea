// FTP folders copied whole against pyftpdlib on 127.0.0.1, through the real internet layer: a
// folder is saved as an index page whose links are its entries, one layer down, and the copy
// browses offline.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "support/crawl_fixture.h"
#include "support/test_servers.h"

namespace tk::test {
namespace {

class FtpFolders : public CrawlFixture {
 protected:
  // The settings of a new project.
  FtpFolders() : CrawlFixture(Network::Local) {
    settings = ProjectSettings{};
    namespace fs = std::filesystem;
    fs::create_directories(site / "pub/sub/deeper");
    WriteFile(site / "pub/a.txt", "pub a");
    WriteFile(site / "pub/b.zip", "PK zip");
    WriteFile(site / "pub/sub/a.txt", "sub a");
    WriteFile(site / "pub/sub/c&d.txt", "sub c");
    WriteFile(site / "pub/sub/deeper/e.txt", "deeper e");
  }

  // A run into an empty save folder, whatever the settings say, the host told only of this run:
  // the log's lines.
  std::string Run() {
    EmptySaveFolder();
    settings.SaveDir = save.Path().string();
    host.box.clear();
    host.files.clear();
    host.startUrls = startUrls;
    std::string lines = Lines(CrawlFixture::Run());
    startPage = startCopy.empty() ? std::string() : std::filesystem::relative(startCopy, save.Path()).generic_string();
    return lines;
  }

  TempDir site;
  std::vector<std::string> startUrls;
  std::string startPage;  // where the copy opens, under the save folder
};

// One row: a server, settings, start URLs; what is saved, what the log says, where the copy opens,
// and what the index pages link to.
TEST_F(FtpFolders, FoldersAreIndexPagesWhoseLinksAreTheirEntries) {
  FtpServerOptions plain;
  FtpServerOptions vsftpdLike;  // no MLSD, and it cannot connect back to the client
  vsftpdLike.mlsd = false;
  vsftpdLike.connectBack = false;
  const std::string T = "~TrawlDlFile_";
  struct Row {
    const char* what;
    FtpServerOptions server;
    std::function<void(ProjectSettings&)> set;
    std::vector<std::string> urls;  // "@" stands for "ftp://127.0.0.1:<port>"
    std::set<std::string> files;    // "@" stands for "ftp_127.0.0.1~<port>"
    std::vector<std::string> lines;  // each found in the log, "@" as in urls
    std::string startCopy;
    std::vector<std::pair<std::string, std::string>> links;  // page, a link it holds ("@" as in urls)
    RunCounters counts;
  };
  const Row rows[] = {
      {"two deep in the server's tree",
       plain,
       [](ProjectSettings& s) { s.LinkLayers = 2; s.SaveFlat = 0; },
       {"@/pub/"},
       {"@/pub/" + T + "0.htm", "@/pub/a.txt", "@/pub/b.zip", "@/pub/sub/" + T + "1.htm", "@/pub/sub/a.txt",
        "@/pub/sub/c&d.txt", "@/pub/sub/deeper/" + T + "2.htm"},
       {"@/pub/(OK:Saved as[@/pub/" + T + "0.htm])\r\n", "@/pub/a.txt(OK:Saved as[@/pub/a.txt])\r\n",
        "@/pub/sub/deeper/(OK:Saved as[@/pub/sub/deeper/" + T + "2.htm])\r\n"},
       "@/pub/" + T + "0.htm",
       {{"@/pub/" + T + "0.htm", "href=\"a.txt\""},
        {"@/pub/" + T + "0.htm", "href=\"sub/" + T + "1.htm\""},
        {"@/pub/sub/" + T + "1.htm", "href=\"c%26d.txt\""},
        {"@/pub/sub/" + T + "1.htm", "href=\"deeper/" + T + "2.htm\""},
        {"@/pub/sub/deeper/" + T + "2.htm", "href=\"@/pub/sub/deeper/e.txt\""}},
       {7, 0, 0, 0}},
      {"flat, an excluded type kept on the server",
       plain,
       [](ProjectSettings& s) { s.LinkLayers = 3; s.ExcludeType = ".zip"; },
       {"@/pub/"},
       {T + "0.htm", "a.txt", T + "1.htm", "a(1).txt", "c&d.txt", T + "2.htm", "e.txt"},
       {"@/pub/sub/a.txt(OK:Saved as[a(1).txt])\r\n"},
       T + "0.htm",
       {{T + "0.htm", "href=\"@/pub/b.zip\""}, {T + "1.htm", "href=\"a(1).txt\""}},
       {7, 0, 0, 0}},
      {"one layer: the folder's files, its subfolder's index",
       vsftpdLike,
       [](ProjectSettings& s) { s.LinkLayers = 1; },
       {"@/pub/"},
       {T + "0.htm", "a.txt", "b.zip", T + "1.htm"},
       {"@/pub/b.zip(OK:Saved as[b.zip])\r\n", "@/pub/sub/(OK:Saved as[" + T + "1.htm])\r\n"},
       T + "0.htm",
       {{T + "0.htm", "href=\"b.zip\""}, {T + "1.htm", "href=\"@/pub/sub/a.txt\""}},
       {4, 0, 0, 0}},
      {"a folder named without its \"/\" is looked for as a file",
       plain,
       [](ProjectSettings& s) { s.LinkLayers = 0; },
       {"@/pub"},  // no "/": one file of that name, which there is not
       {},
       {"@/pub(NG:Not found)\r\n"},
       "",
       {},
       {1, 1, 0, 0}},
      {"start pages only, a folder",
       plain,
       [](ProjectSettings& s) { s.LinkLayers = 0; },
       {"@/pub/sub/"},
       {T + "0.htm"},
       {"@/pub/sub/(OK:Saved as[" + T + "0.htm])\r\n"},
       T + "0.htm",
       {{T + "0.htm", "href=\"@/pub/sub/deeper/\""}},
       {1, 0, 0, 0}},
      {"a folder that is not there, or is a file: the server's reason",
       vsftpdLike,
       [](ProjectSettings& s) { s.LinkLayers = 1; },
       {"@/missing/", "@/pub/a.txt/", "@/pub/none.txt"},
       {},
       {"@/missing/(NG:The file or directory was not found on the FTP server: 550 ",
        "@/pub/a.txt/(NG:The file or directory was not found on the FTP server: 550 ",
        "@/pub/none.txt(NG:Not found)\r\n"},
       "",
       {},
       {3, 3, 0, 0}},
      {"a login in the URL serves the folder's entries, its password never shown",
       plain,
       [](ProjectSettings& s) { s.LinkLayers = 1; },
       {"ftp://tkuser:tkpass@127.0.0.1:<port>/pub/"},
       {T + "0.htm", "a.txt", "b.zip", T + "1.htm"},
       {"ftp://tkuser@127.0.0.1:<port>/pub/(OK:Saved as[" + T + "0.htm])\r\n"},
       T + "0.htm",
       {{T + "0.htm", "href=\"a.txt\""}},
       {4, 0, 0, 0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir logDir;
    FtpServerOptions options = row.server;
    options.log = logDir / "commands.log";
    auto ftp = FtpTestServer::Start(site.Path(), options);
    const std::string port = std::to_string(ftp->Port());
    auto url = [&](std::string text) {
      if (text.starts_with("@")) text = "ftp://127.0.0.1:" + port + text.substr(1);
      if (auto at = text.find("<port>"); at != std::string::npos) text.replace(at, 6, port);
      return text;
    };
    auto file = [&](std::string text) { return text.starts_with("@") ? "ftp_127.0.0.1~" + port + text.substr(1) : text; };
    auto line = [&](std::string text) {
      // "@" at the start or after a quote stands for the URL's origin, after "[" for the
      // server-tree folder; elsewhere it is itself.
      std::string out;
      for (std::size_t i = 0; i < text.size(); ++i) {
        const char before = i == 0 ? '"' : text[i - 1];
        if (text[i] == '@' && before == '[')
          out += "ftp_127.0.0.1~" + port;
        else if (text[i] == '@' && before == '"')
          out += "ftp://127.0.0.1:" + port;
        else
          out += text[i];
      }
      if (auto at = out.find("<port>"); at != std::string::npos) out.replace(at, 6, port);
      return out;
    };
    settings = ProjectSettings{};
    settings.UseCache = 0;
    row.set(settings);
    startUrls.clear();
    for (const auto& u : row.urls) startUrls.push_back(url(u));
    const std::string lines = Run();
    std::set<std::string> files;
    for (const auto& f : row.files) files.insert(file(f));
    EXPECT_EQ(SavedFiles(), files) << lines;
    for (const auto& l : row.lines) EXPECT_NE(lines.find(line(l)), std::string::npos) << line(l) << "\n" << lines;
    EXPECT_EQ(startPage, file(row.startCopy));
    for (const auto& [page, link] : row.links)
      EXPECT_NE(Saved(file(page)).find(line(link)), std::string::npos)
          << page << " lacks " << link << "\n" << Saved(file(page));
    EXPECT_EQ(counters.FilesDownloaded, row.counts.FilesDownloaded) << lines;
    EXPECT_EQ(counters.Errors, row.counts.Errors) << lines;
    // A password is neither logged nor shown, and no error text is one of libcurl's stale ones.
    const std::string log = ReadFile(save.Path() / "Trawlkit.txt");
    EXPECT_EQ(log.find("tkpass"), std::string::npos);
    EXPECT_EQ(host.box.find("tkpass"), std::string::npos);
    for (const auto& shown : host.files) EXPECT_EQ(shown.find("tkpass"), std::string::npos) << shown;
    EXPECT_EQ(log.find("errno"), std::string::npos) << log;
    const std::string commands = ReadFile(options.log);
    if (row.urls[0].find("tkuser") != std::string::npos) {
      EXPECT_NE(commands.find("USER tkuser"), std::string::npos);
      EXPECT_EQ(commands.find("USER anonymous"), std::string::npos) << commands;
    }
  }
}

}  // namespace
}  // namespace tk::test

namespace tk::test {
namespace {

// A server without MLSD whose active data connections fail (refused at PORT, or PORT taken and
// the transfer answered with 425 as vsftpd does when it cannot reach the client): every run
// saves the file, as with a server that has MLSD. Many runs, since the outcome once hung on
// timing; FTP_RUNS raises the count.
TEST_F(FtpFolders, WithoutMlsdOrActiveModeEveryRunSavesTheFile) {
  const char* runs = std::getenv("FTP_RUNS");
  const int count = runs ? std::max(1, std::atoi(runs)) : 10;
  for (bool refusePort : {true, false}) {
    SCOPED_TRACE(refusePort ? "PORT refused" : "425 to the transfer");
    FtpServerOptions options;
    options.mlsd = false;
    (refusePort ? options.active : options.connectBack) = false;
    auto ftp = FtpTestServer::Start(site.Path(), options);
    const std::string url = "ftp://127.0.0.1:" + std::to_string(ftp->Port()) + "/pub/sub/a.txt";
    startUrls = {url, url.substr(0, url.size() - 5)};  // the file, then its folder
    settings = ProjectSettings{};
    settings.UseCache = 0;
    settings.LinkLayers = 1;
    int failed = 0;
    for (int i = 0; i < count; ++i) {
      const std::string lines = Run();
      const bool ok = lines.starts_with(url + "(OK:Saved as[a.txt])\r\n") && counters.Errors == 0 &&
                      SavedFiles() == std::set<std::string>{"a.txt", "~TrawlDlFile_0.htm", "c&d.txt", "~TrawlDlFile_1.htm"};
      if (!ok) ++failed;
      EXPECT_TRUE(ok) << "run " << i << ":\n" << lines;
    }
    EXPECT_EQ(failed, 0);
  }
}

}  // namespace
}  // namespace tk::test

namespace tk::test {
namespace {

// A folder linked from a web page is a page of another server: kept to the start page's site
// when the run is; its entries are one layer further down. A symbolic link that leads back up
// the tree ends where the layers do.
TEST_F(FtpFolders, LinkedFoldersKeepToTheSiteAndLoopsEnd) {
  auto ftp = FtpTestServer::Start(site.Path());
  auto web = HttpTestServer::Start(site.Path());
  const std::string port = std::to_string(ftp->Port());
  WriteFile(site / "index.html", "<html><a href=\"ftp://127.0.0.1:" + port + "/pub/sub/\">here</a>" +
                                     "<a href=\"ftp://localhost:" + port + "/pub/\">there</a></html>");
  std::filesystem::create_symlink("..", site / "pub/sub/up");
  startUrls = {web->Url("/index.html")};
  settings = ProjectSettings{};
  settings.UseCache = 0;
  settings.LinkLayers = 2;
  std::string lines = Run();
  EXPECT_EQ(SavedFiles(), (std::set<std::string>{"index.html", "~TrawlDlFile_0.htm", "a.txt", "c&d.txt",
                                                 "~TrawlDlFile_1.htm", "~TrawlDlFile_2.htm"}))
      << lines;
  EXPECT_EQ(lines.find("localhost"), std::string::npos) << lines;
  EXPECT_NE(Saved("index.html").find("href=\"~TrawlDlFile_0.htm\""), std::string::npos) << Saved("index.html");
  EXPECT_NE(Saved("index.html").find("href=\"ftp://localhost:" + port + "/pub/\""), std::string::npos);

  settings.SameSiteOnly = 0;
  settings.LinkLayers = 6;
  lines = Run();
  EXPECT_NE(lines.find("ftp://localhost:" + port + "/pub/(OK:"), std::string::npos) << lines;
  // Each turn of the loop is two layers (up/, sub/): it ends within the layers, every folder
  // of it listed once.
  int indexes = 0;
  for (const std::string& f : SavedFiles()) indexes += f.starts_with("~TrawlDlFile_");
  EXPECT_GT(indexes, 4);
  EXPECT_LE(indexes, 24);
  EXPECT_EQ(counters.Errors, 0) << lines;
}

}  // namespace
}  // namespace tk::test

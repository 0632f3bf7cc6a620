#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/cmdline.h"
#include "core/globals.h"
#include "tests/fake/ui_fake.h"

namespace fs = std::filesystem;

namespace {

// Owns one parse result and frees it on every way out of a test, including a failed ASSERT. Many
// cases expect no request, so call_request_free is also called with null and has to accept it.
// Copying is deleted because two owners would free the same request twice.
struct Request {
  CallRequest* r;
  explicit Request(CallRequest* request) : r(request) {}
  ~Request() { call_request_free(r); }
  Request(const Request&) = delete;
  Request& operator=(const Request&) = delete;
};

class CommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    ui_fake::reset();
    snprintf(ini_path, sizeof ini_path, "%s", "Vesk.ini");
    listen_port = 1;  // parsing always starts from the default port
    minimize_mode = 0;
    char pattern[] = "/tmp/vesk-cmdline-XXXXXX";
    // mkdtemp writes the final name over the X characters, so the pattern must be a writable array
    // and not a pointer to a literal.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    // The error_code overload reports a failure here instead of throwing out of TearDown.
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }

  std::string write_file(const std::string& name, const std::string& bytes) {
    std::string path = (dir / name).string();
    // Binary mode keeps CR LF pairs and byte counts exactly as the test gives them; the line-end
    // and size-limit tests depend on that.
    FILE* f = fopen(path.c_str(), "wb");
    // EXPECT and not ASSERT, because a fatal assertion can only return from a void function. The
    // check after it keeps a null file from being used.
    EXPECT_NE(f, nullptr);
    if (f) {
      fwrite(bytes.data(), 1, bytes.size(), f);
      fclose(f);
    }
    return path;
  }

  fs::path dir;
};

// Real kinds in the table start at 0, so -1 can't be mistaken for one.
constexpr int NONE = -1;

}  // namespace

TEST_F(CommandLine, SwitchesAndRequests) {
  struct Case {
    const char* args;
    int kind;  // NONE: no request
    const char* target;
    const char* text;  // nullptr: no text
    unsigned port;
    int minimize;
    const char* ini;
  } cases[] = {
      {"", NONE, nullptr, nullptr, 54637, 0, "Vesk.ini"},
      {"   ", NONE, nullptr, nullptr, 54637, 0, "Vesk.ini"},
      {"-cpc7,Hello, are you there?", 1, "pc7", "Hello, are you there?", 54637, 0, "Vesk.ini"},
      {"-c pc7", 1, " pc7", nullptr, 54637, 0, "Vesk.ini"},
      {"-mpc7,call me", 2, "pc7", "call me", 54637, 0, "Vesk.ini"},
      {"/tbob@pc7:2000+extra", 0, "bob@pc7:2000+extra", nullptr, 54637, 0, "Vesk.ini"},
      {"/n", 3, "", nullptr, 54637, 0, "Vesk.ini"},
      {"/e,,", 4, "", ",", 54637, 0, "Vesk.ini"},
      {"/dhost /p5000", 5, "host /p5000", nullptr, 54637, 0, "Vesk.ini"},
      {"/p5000 /v2", NONE, nullptr, nullptr, 5000, 2, "Vesk.ini"},
      {"/p5000 -cpc7,hi", 1, "pc7", "hi", 5000, 0, "Vesk.ini"},
      {"/i \"/tmp/my settings/vesk test.ini\" /p5001", NONE, nullptr, nullptr, 5001, 0,
       "/tmp/my settings/vesk test.ini"},
      {"-i   plain.ini /v1", NONE, nullptr, nullptr, 54637, 1, "plain.ini"},
      {"/i\"q.ini\"x /p5002", NONE, nullptr, nullptr, 5002, 0, "q.ini"},
      {"/i \"\" /p5003", NONE, nullptr, nullptr, 5003, 0, "Vesk.ini"},
      {"/i", NONE, nullptr, nullptr, 54637, 0, "Vesk.ini"},
      {"/X /p5000", NONE, nullptr, nullptr, 5000, 0, "Vesk.ini"},
      {"/Cpc7 /p5000", NONE, nullptr, nullptr, 5000, 0, "Vesk.ini"},  // letters are case-sensitive
      {"/ /p5000", NONE, nullptr, nullptr, 5000, 0, "Vesk.ini"},
      {"/p5000/v2", NONE, nullptr, nullptr, 5000, 0, "Vesk.ini"},
      {"/p5000abc", NONE, nullptr, nullptr, 5000, 0, "Vesk.ini"},
      {"/v12 /v3", NONE, nullptr, nullptr, 54637, 3, "Vesk.ini"},
      {"/vx", NONE, nullptr, nullptr, 54637, 0, "Vesk.ini"},
      // A switch in quotes, as a shell passes an argument with blanks, is the same switch.
      {"\"/tlocalhost:5000,with text\"", 0, "localhost:5000", "with text", 54637, 0, "Vesk.ini"},
      {"/p5000 \"-mpc7,call me, \"soon\"\"", 2, "pc7", "call me, \"soon\"", 5000, 0, "Vesk.ini"},
      {"\"/p5000\" \"/v2\"", NONE, nullptr, nullptr, 5000, 2, "Vesk.ini"},
      {"\"/p5000\"/v1 /v2", NONE, nullptr, nullptr, 5000, 2, "Vesk.ini"},
      {"\"/i my settings.ini\" /p5001", NONE, nullptr, nullptr, 5001, 0, "my settings.ini"},
      {"\"/p5000", NONE, nullptr, nullptr, 5000, 0, "Vesk.ini"},
      {"\"/c\"", 1, "", nullptr, 54637, 0, "Vesk.ini"},
      {"\"/X\" /p5000", NONE, nullptr, nullptr, 5000, 0, "Vesk.ini"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    snprintf(ini_path, sizeof ini_path, "%s", "Vesk.ini");
    minimize_mode = 0;
    listen_port = 1;
    Request got(parse_command_line(c.args));
    if (c.kind == NONE) {
      EXPECT_EQ(got.r, nullptr);
    } else {
      ASSERT_NE(got.r, nullptr);
      EXPECT_EQ(got.r->kind, c.kind);
      ASSERT_NE(got.r->target, nullptr);
      EXPECT_STREQ(got.r->target, c.target);
      if (c.text)
        EXPECT_STREQ(got.r->text, c.text);
      else
        EXPECT_EQ(got.r->text, nullptr);
    }
    EXPECT_EQ(listen_port, c.port);
    EXPECT_EQ(minimize_mode, c.minimize);
    EXPECT_STREQ(ini_path, c.ini);
  }
  EXPECT_EQ(ui_fake::count("alert_box"), 0u);
}

TEST_F(CommandLine, AnArgumentThatIsNeitherSwitchNorAddressFileIsNamed) {
  struct Case {
    const char* args;
    const char* named;  // nullptr: no report
  } cases[] = {
      {"second.ini", "second.ini"},
      {"/p5000 hello world", "hello world"},
      {"/C pc7 /p5000", "pc7 /p5000"},
      {"\"notes for bob.txt\"", "notes for bob.txt"},
      {"\"tlocalhost:5000,with text\"", "tlocalhost:5000,with text"},
      {"missing.vesk", nullptr},  // an address file, only not there: no request, no word
      {"/X /p5000", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    ui_fake::reset();
    Request got(parse_command_line(c.args));
    EXPECT_EQ(got.r, nullptr);
    if (!c.named) {
      EXPECT_EQ(ui_fake::count("alert_box"), 0u);
      continue;
    }
    ASSERT_EQ(ui_fake::count("alert_box"), 1u);
    EXPECT_TRUE(ui_fake::saw("alert_box", std::string("\"") + c.named + "\""));
    EXPECT_TRUE(ui_fake::saw("alert_box", "/t, /c, /m, /n, /e or /d <target>[,<text>]"));
    EXPECT_TRUE(ui_fake::saw("alert_box", ".ves or .vesk"));
  }
}

TEST_F(CommandLine, OverlongSettingsNameIsCutToItsCapacity) {
  std::string args = "/i " + std::string(400, 'n') + " /p5000";
  Request got(parse_command_line(args.c_str()));
  // Expects exactly a full buffer less its terminating zero. The port check below shows that the
  // parser skips the whole 400-character name, and not just the part it could store.
  EXPECT_EQ(std::string(ini_path), std::string(sizeof ini_path - 1, 'n'));
  EXPECT_EQ(listen_port, 5000);
}

TEST_F(CommandLine, PortTakesServiceNames) {
  // A port that is no number is looked up as a service name, and the switches after it are still
  // read, also when the lookup fails.
  Request web(parse_command_line("/phttp /v2"));
  EXPECT_EQ(listen_port, 80);
  EXPECT_EQ(minimize_mode, 2);
  EXPECT_EQ(ui_fake::count("alert_box"), 0u);

  // An unknown service is reported and leaves the port to the system.
  Request unknown(parse_command_line("/p-nosuch /v1"));
  EXPECT_EQ(listen_port, 0);
  EXPECT_EQ(minimize_mode, 1);
  EXPECT_TRUE(ui_fake::saw("alert_box", "unknown service"));
}

TEST_F(CommandLine, AddressFileNamedOnTheLine) {
  // The blank in the name makes the quotes necessary in the rows below, and the capitals show that
  // the extension's case doesn't matter.
  std::string path = write_file("friend list.VESK", "bob@pc7:2000\r\nhello there\r\nsecond line\r\n");
  struct Case {
    std::string args;
  } cases[] = {
      {"\"" + path + "\""},
      {"  \"" + path + "\" trailing words after the quote"},
      {"/p5000 \"" + path + "\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Request got(parse_command_line(c.args.c_str()));
    ASSERT_NE(got.r, nullptr);
    EXPECT_EQ(got.r->kind, 0);
    EXPECT_STREQ(got.r->target, "bob@pc7:2000");
    EXPECT_STREQ(got.r->text, "hello there\r\nsecond line\r\n");
  }
  // Unquoted, the whole rest of the line is the path (blanks and all). A path
  // starting with "/" would read as a switch, so this one is relative.
  std::string plain = fs::relative(write_file("plain.ves", "pc7\n")).string();
  Request unquoted(parse_command_line(plain.c_str()));
  ASSERT_NE(unquoted.r, nullptr);
  EXPECT_STREQ(unquoted.r->target, "pc7");
  // The added " /p5000" becomes part of the file name, so there is no such address file and the
  // port keeps its default.
  Request with_blank(parse_command_line((plain + " /p5000").c_str()));
  EXPECT_EQ(with_blank.r, nullptr);
  EXPECT_EQ(listen_port, 54637);
}

TEST_F(CommandLine, AddressFileExtensions) {
  struct Case {
    const char* name;
    bool accepted;
  } cases[] = {
      {"a.ves", true},    {"a.VES", true}, {"a.Vesk", true},     {"a.vesk", true}, {"a.txt", false},
      {"a.vesk2", false}, {"a.ve", false}, {"a.ves.txt", false}, {"noext", false}, {"a.vesk ", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = write_file(c.name, "pc7\r\nnote\r\n");
    // Calls the reader directly, so names with blanks need no quotes and only the extension
    // decides. The last dot counts: "a.ves.txt" is refused.
    Request got(read_address_file(path.c_str()));
    EXPECT_EQ(got.r != nullptr, c.accepted);
  }
  // A dot in a folder name is no extension of the file.
  fs::create_directory(dir / "box.ves");
  std::string inside = write_file("box.ves/plain", "pc7\r\n");
  Request in_folder(read_address_file(inside.c_str()));
  EXPECT_EQ(in_folder.r, nullptr);
  // The folder's own name has an accepted extension, but a folder can't be read as an address
  // file.
  Request folder(read_address_file((dir / "box.ves").string().c_str()));
  EXPECT_EQ(folder.r, nullptr);
  Request missing(read_address_file((dir / "missing.ves").string().c_str()));
  EXPECT_EQ(missing.r, nullptr);
}

TEST_F(CommandLine, AddressFileSizeLimit) {
  // 31,997 bytes is the largest file read; 31,998 and more yield nothing.
  std::string largest = write_file("largest.ves", "pc7\r\n" + std::string(31997 - 5, 'x'));
  Request read(read_address_file(largest.c_str()));
  ASSERT_NE(read.r, nullptr);
  EXPECT_EQ(std::string(read.r->text), std::string(31997 - 5, 'x'));

  std::string too_large = write_file("large.ves", "pc7\r\n" + std::string(31998 - 5, 'x'));
  Request refused(read_address_file(too_large.c_str()));
  EXPECT_EQ(refused.r, nullptr);
}

TEST_F(CommandLine, AddressFileLines) {
  // Stands for a null text, so that a missing text and an empty one can't be confused: "pc7\r\n"
  // must give null and not "".
  const std::string no_text = "<no text>";
  struct Case {
    const char* name;
    std::string bytes;
    std::string target;
    std::string text;
  } cases[] = {
      {"crlf.ves", "pc7\r\nline one\r\nline two", "pc7", "line one\r\nline two"},
      {"lf.ves", "pc7\nnote\n", "pc7", "note\n"},
      // Without LF the whole file is the first line; CR only ends the target.
      {"cr.ves", "pc7\rnote", "pc7", no_text},
      {"only.ves", "pc7", "pc7", no_text},
      {"only-eol.ves", "pc7\r\n", "pc7", no_text},
      {"empty.ves", "", "", no_text},
      // A line of 278 characters is whole, but its line end is left to the text.
      {"exact.ves", std::string(278, 'b') + "\r\nrest", std::string(278, 'b'), "\r\nrest"},
      // A longer first line is cut there; its remainder is text.
      {"long.ves", std::string(300, 'a') + "\r\nrest", std::string(278, 'a'), std::string(22, 'a') + "\r\nrest"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = write_file(c.name, c.bytes);
    Request got(read_address_file(path.c_str()));
    // Even the empty file yields a request, with an empty target; null is kept for files that are
    // refused or can't be read.
    ASSERT_NE(got.r, nullptr);
    EXPECT_EQ(got.r->kind, 0);
    ASSERT_NE(got.r->target, nullptr);
    EXPECT_EQ(std::string(got.r->target), c.target);
    EXPECT_EQ(got.r->text ? std::string(got.r->text) : no_text, c.text);
  }
}

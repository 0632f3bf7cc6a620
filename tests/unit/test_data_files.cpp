// Checks the files shipped beside vesk.exe: the tips and help texts, the
// sounds, the sample web page and picture, and the pictures that the resource
// script compiles in. The program reads the texts in binary mode with fixed
// buffers, so a stray LF line end, a long line or a bad id line shows up to the
// user as a cut or missing tip; these tests read the files the same way.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/help_text.h"
#include "core/tips.h"
#include "tests/unit/core_temp_folder.h"
#include "tests/unit/test_files.h"

namespace {

// Must be an absolute path: the reader tests at the end work in another current folder and still
// read the shipped files through it. kData is built from it and so has to stay below it.
const std::string kRoot = VESK_SOURCE_DIR;
const std::string kData = kRoot + "/data/";

// Splits on LF, keeping each line's bytes before the LF (a CR stays in place).
// `unterminated` is set when the file does not end with a line feed.
std::vector<std::string> raw_lines(const std::string& text, bool* unterminated) {
  std::vector<std::string> lines;
  size_t start = 0;
  // "a\r\nb" gives "a\r" and "b" with the flag set; "a\r\n" gives only "a\r" with the flag clear.
  // Empty text gives no lines and a clear flag, so callers test for an empty file first.
  while (start < text.size()) {
    size_t lf = text.find('\n', start);
    if (lf == std::string::npos) {
      lines.push_back(text.substr(start));
      *unterminated = true;
      return lines;
    }
    lines.push_back(text.substr(start, lf - start));
    start = lf + 1;
  }
  *unterminated = false;
  return lines;
}

bool all_digits(const std::string& s) {
  // An empty string is no number; this rejects a bare "@" and keeps std::stoi from throwing on it.
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// True when the text holds a UTF-8 multi-byte sequence: the files must be in
// the 8-bit ANSI code page, where such bytes would show as two odd letters.
bool looks_like_utf8(const std::string& s) {
  for (size_t i = 0; i + 1 < s.size(); ++i) {
    unsigned char a = static_cast<unsigned char>(s[i]);
    unsigned char b = static_cast<unsigned char>(s[i + 1]);
    // Looks for a UTF-8 lead byte followed by a continuation byte. A UTF-8 e-acute is C3 A9 and
    // matches; in ANSI it is the single byte E9, and the plain letter after it lies below 80, so
    // it doesn't.
    if (a >= 0xC2 && a <= 0xF4 && b >= 0x80 && b <= 0xBF) return true;
  }
  return false;
}

// The tip text as the program shows it: escapes translated.
std::string unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      char n = s[i + 1];
      // The two strings run in parallel: 't' is at index 4 of the first, and index 4 of the second
      // is the tab.
      const char* from = "afnrt";
      const char* to = "\a\f\n\r\t";
      const char* hit = std::strchr(from, n);
      // strchr also finds the terminating zero of its string, so a zero byte after a backslash has
      // to be excluded by hand.
      if (hit != nullptr && n != '\0') {
        out += to[hit - from];
        ++i;
        continue;
      }
    }
    // A backslash before another letter, or at the very end, stays in the text as it is.
    out += s[i];
  }
  return out;
}

// Faults are collected and not asserted on the spot, so one run lists every bad line of a file.
struct TipsFile {
  std::map<int, std::string> tips;  // id -> raw text after the key
  std::vector<std::string> faults;
};

// Reads a tips file by stricter rules than a reader needs: each line must be "@<id> <text>" ending
// in CR LF. Lines without a usable id are recorded and skipped, while faults in the text are
// recorded and the tip is kept, so the other tests can still look at it.
TipsFile parse_tips(const std::string& name) {
  TipsFile f;
  const std::string text = read_file(kData + name);
  if (text.empty()) {
    f.faults.push_back("missing or empty");
    return f;
  }
  if (looks_like_utf8(text)) f.faults.push_back("UTF-8 bytes; the program reads ANSI");
  bool unterminated = false;
  std::vector<std::string> lines = raw_lines(text, &unterminated);
  if (unterminated) f.faults.push_back("last line has no CR LF");
  for (size_t n = 0; n < lines.size(); ++n) {
    const std::string& l = lines[n];
    std::string where = "line " + std::to_string(n + 1) + ": ";
    if (l.empty() || l.back() != '\r') {
      f.faults.push_back(where + "does not end in CR LF");
      continue;
    }
    std::string body = l.substr(0, l.size() - 1);
    // The 2 puts back the CR LF that was taken off, so a body may have at most 1,021 characters.
    if (body.size() + 2 > 1023) f.faults.push_back(where + "longer than the reader's 1,023");
    size_t blank = body.find(' ');
    // The order of these tests matters: once the first character is known to be '@', a blank can
    // only be at 1 or later, so blank - 1 can't wrap. "@ text" leaves an empty id, which
    // all_digits refuses.
    if (body.empty() || body[0] != '@' || blank == std::string::npos || !all_digits(body.substr(1, blank - 1))) {
      f.faults.push_back(where + "not \"@<id> <text>\"");
      continue;
    }
    // For "@15311 text" the blank is at 6, so the id is the 5 characters from position 1.
    int id = std::stoi(body.substr(1, blank - 1));
    std::string tip = body.substr(blank + 1);
    if (tip.find_first_not_of(" \t") == std::string::npos) f.faults.push_back(where + "empty tip");
    // The loop variable must be unsigned: where char is signed, accented ANSI letters would be
    // negative and count as control characters.
    for (unsigned char c : tip)
      if (c < 0x20) f.faults.push_back(where + "control character in the text");
    for (size_t i = 0; i + 1 < tip.size(); ++i)
      if (tip[i] == '\\' && std::strchr("afnrt", tip[i + 1]) == nullptr) f.faults.push_back(where + "unknown escape");
    // emplace leaves the first text in place when an id is repeated, so a duplicate is reported
    // but never replaces a tip.
    if (!f.tips.emplace(id, tip).second) f.faults.push_back(where + "id given twice");
  }
  return f;
}

std::string join(const std::vector<std::string>& v) {
  std::string s;
  for (const auto& x : v) s += x + "\n";
  return s;
}

// File name extensions of the tips files; each file is compared with the English one.
const char* const kLanguages[] = {"eng", "deu", "esp", "fra"};
// Ids from 15300 up are treated as message texts by the tests below, which leave them out of the
// hover tip and help checks.
const int kMessageIds[] = {15300, 15311, 15312, 15313};

// Counts printf conversions; "%%" is not one.
int conversions(const std::string& s, std::string* kinds) {
  int n = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') continue;
    if (i + 1 < s.size() && s[i + 1] == '%') {
      // Steps over the second percent sign; otherwise it would be taken as the start of a new
      // conversion.
      ++i;
      continue;
    }
    ++n;
    // Records only the character right after the percent sign. "%5d" would therefore give "5" and
    // fail the check for "d", so a message can't use a width.
    if (i + 1 < s.size()) *kinds += s[i + 1];
  }
  return n;
}

}  // namespace

TEST(TipsFiles, EveryLineIsAWellFormedTip) {
  for (const char* lang : kLanguages) {
    TipsFile f = parse_tips(std::string("vesktips.") + lang);
    EXPECT_TRUE(f.faults.empty()) << "vesktips." << lang << ":\n" << join(f.faults);
    // A floor on the number of tips, so that a file cut short at a line end can't pass just
    // because its remaining lines are well formed.
    EXPECT_GT(f.tips.size(), 150u) << lang;
  }
}

TEST(TipsFiles, TranslationsCoverExactlyTheEnglishIds) {
  TipsFile eng = parse_tips("vesktips.eng");
  for (const char* lang : kLanguages) {
    TipsFile f = parse_tips(std::string("vesktips.") + lang);
    std::vector<std::string> diff;
    // Compares in both directions: an id missing from a translation and an id only the translation
    // has are both faults.
    for (const auto& e : eng.tips)
      if (!f.tips.count(e.first)) diff.push_back("missing " + std::to_string(e.first));
    for (const auto& e : f.tips)
      if (!eng.tips.count(e.first)) diff.push_back("extra " + std::to_string(e.first));
    EXPECT_TRUE(diff.empty()) << "vesktips." << lang << ":\n" << join(diff);
  }
}

TEST(TipsFiles, MessageTextsArePresentAndSafeAsFormats) {
  for (const char* lang : kLanguages) {
    TipsFile f = parse_tips(std::string("vesktips.") + lang);
    for (int id : kMessageIds) {
      // Has to be fatal and come before f.tips[id], since operator[] would insert an empty tip for
      // a missing id and the count of 0 would pass.
      ASSERT_TRUE(f.tips.count(id)) << lang << " lacks " << id;
      std::string kinds;
      int n = conversions(f.tips[id], &kinds);
      // 15311 is formatted with the number of lines shown; the others are
      // shown or formatted with nothing, so a '%' would misprint or crash.
      if (id == 15311) {
        EXPECT_EQ(n, 1) << lang << " " << id;
        EXPECT_EQ(kinds, "d") << lang << " " << id;
      } else {
        EXPECT_EQ(n, 0) << lang << " " << id;
      }
    }
  }
}

TEST(TipsFiles, HoverTipsFitTheStatusLine) {
  // The status line takes at most 255 characters of a tip.
  for (const char* lang : kLanguages) {
    TipsFile f = parse_tips(std::string("vesktips.") + lang);
    for (const auto& e : f.tips) {
      if (e.first >= 15300) continue;
      // The length is measured after translating escapes, because an escape such as \n takes two
      // characters in the file but one in the status line.
      EXPECT_LE(unescape(e.second).size(), 255u) << lang << " @" << e.first;
    }
  }
}

namespace {

struct HelpEntry {
  std::string text;
  bool centred = true;
};

struct HelpFile {
  std::map<int, HelpEntry> entries;
  std::vector<std::string> faults;
};

// Several id lines in a row share the text that follows. "@10", "@11-", "Text" gives both ids
// "Text\r\n", with 10 centred and 11 not, because a trailing minus turns centring off. The ids
// wait in pending until finish hands them the collected body.
HelpFile parse_help(const std::string& name) {
  HelpFile h;
  const std::string text = read_file(kData + name);
  if (text.empty()) {
    h.faults.push_back("missing or empty");
    return h;
  }
  if (looks_like_utf8(text)) h.faults.push_back("UTF-8 bytes; the program reads ANSI");
  bool unterminated = false;
  std::vector<std::string> lines = raw_lines(text, &unterminated);
  if (unterminated) h.faults.push_back("last line has no CR LF");
  std::vector<std::pair<int, bool>> pending;  // id lines waiting for their text
  std::string body;
  // Gives the body to every waiting id and clears both for the next group. It works on the locals
  // by reference and does nothing while no id is waiting.
  auto finish = [&](size_t at) {
    if (pending.empty()) return;
    if (body.empty()) h.faults.push_back("line " + std::to_string(at) + ": id lines without a text");
    if (body.size() > 8191) h.faults.push_back("line " + std::to_string(at) + ": text longer than 8,191");
    for (auto& p : pending) {
      HelpEntry e;
      e.text = body;
      e.centred = p.second;
      if (!h.entries.emplace(p.first, e).second) h.faults.push_back("id " + std::to_string(p.first) + " given twice");
    }
    pending.clear();
    body.clear();
  };
  for (size_t n = 0; n < lines.size(); ++n) {
    const std::string& l = lines[n];
    std::string where = "line " + std::to_string(n + 1) + ": ";
    if (l.empty() || l.back() != '\r') {
      h.faults.push_back(where + "does not end in CR LF");
      continue;
    }
    std::string s = l.substr(0, l.size() - 1);
    if (!s.empty() && s[0] == '@') {
      // An id line after some text closes the group before it; one straight after another id line
      // joins that group. The empty-text fault can therefore only arise in the call after the
      // loop.
      if (!body.empty()) finish(n + 1);
      bool minus = s.size() > 1 && s.back() == '-';
      // For "@12347-" this takes 5 of the 7 characters, leaving out the '@' and the minus. A bare
      // "@" or "@-" gives an empty string and is reported.
      std::string digits = s.substr(1, s.size() - 1 - (minus ? 1 : 0));
      if (!all_digits(digits)) {
        h.faults.push_back(where + "a line starting with @ that is no id line");
        continue;
      }
      pending.emplace_back(std::stoi(digits), !minus);
      continue;
    }
    if (pending.empty()) {
      // Blank lines before the first id line are allowed and belong to no entry.
      if (!s.empty()) h.faults.push_back(where + "text before the first id line");
      continue;
    }
    // The CR LF goes back on because the entry is later compared byte for byte with the reader's
    // output. Blank lines inside a text are kept for the same reason.
    body += s + "\r\n";
  }
  // No id line follows the last group, so it has to be closed here.
  finish(lines.size());
  return h;
}

}  // namespace

TEST(HelpFile, IdLinesAndTextsAreWellFormed) {
  HelpFile h = parse_help("veskhelp.eng");
  EXPECT_TRUE(h.faults.empty()) << join(h.faults);
  for (int id : {12345, 12346, 12347}) EXPECT_TRUE(h.entries.count(id)) << "no help " << id;
}

TEST(HelpFile, EveryControlWithATipHasHelp) {
  HelpFile h = parse_help("veskhelp.eng");
  TipsFile t = parse_tips("vesktips.eng");
  std::vector<std::string> missing;
  // Goes one way only: each hover tip needs a help entry, but help may have ids without a tip.
  for (const auto& e : t.tips)
    if (e.first < 15300 && !h.entries.count(e.first)) missing.push_back(std::to_string(e.first));
  EXPECT_TRUE(missing.empty()) << "no help for:\n" << join(missing);
}

TEST(HelpFile, TextsShowAsTheyAreWritten) {
  // The popup shows the text verbatim: escapes are not translated there, and a
  // text should say something beyond a blank line.
  HelpFile h = parse_help("veskhelp.eng");
  for (const auto& e : h.entries) {
    EXPECT_EQ(e.second.text.find('\\'), std::string::npos) << "@" << e.first;
    // Each text line carries its CR LF, so an entry of blank lines isn't an empty string and has
    // to be searched for some other character.
    EXPECT_NE(e.second.text.find_first_not_of(" \r\n"), std::string::npos) << "@" << e.first;
  }
}

namespace {

uint32_t le32(const std::string& s, size_t at) {
  // Each byte passes through unsigned char first; a signed one of 0x80 or more would spread ones
  // over the higher bits. There is no bounds check, so the caller has to make sure that four bytes
  // exist at this position.
  return static_cast<uint32_t>(static_cast<unsigned char>(s[at])) |
         static_cast<uint32_t>(static_cast<unsigned char>(s[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(s[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(s[at + 3])) << 24;
}

uint16_t le16(const std::string& s, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(s[at]) | static_cast<unsigned char>(s[at + 1]) << 8);
}

}  // namespace

TEST(ShippedFiles, EveryFileTheInstallerCopiesIsHere) {
  const char* const files[] = {"vesktips.deu", "veskhelp.eng", "vesktips.eng", "vesktips.esp", "vesktips.fra",
                               "vesk.gif",     "vesk.htm",     "CREDITS.txt",  "README.txt",   "README.html",
                               "WHATSNEW.txt", "filein.wav",   "mesgin.wav",   "ringin.wav",   "ringout.wav"};
  for (const char* f : files) {
    std::string s = read_file(kData + f);
    // A file that can't be found comes back from read_file as an empty string, so the size check
    // covers missing files too.
    EXPECT_GT(s.size(), 100u) << f;
  }
}

TEST(ShippedFiles, SoundsAreShortPcmMono) {
  for (const char* f : {"ringin.wav", "ringout.wav", "mesgin.wav", "filein.wav"}) {
    std::string s = read_file(kData + f);
    // 44 is the smallest usual PCM file: 12 bytes of RIFF header, 24 of format chunk and 8 of data
    // chunk header. The fixed offsets below rely on it.
    ASSERT_GE(s.size(), 44u) << f;
    EXPECT_EQ(s.substr(0, 4), "RIFF") << f;
    EXPECT_EQ(s.substr(8, 8), "WAVEfmt ") << f;
    // The RIFF size field leaves out its own 4 bytes and the 4 of the tag before it.
    EXPECT_EQ(le32(s, 4) + 8, s.size()) << f;
    EXPECT_EQ(le16(s, 20), 1) << f << ": not PCM";
    EXPECT_EQ(le16(s, 22), 1) << f << ": not mono";
    uint32_t rate = le32(s, 24);
    uint16_t bits = le16(s, 34);
    EXPECT_TRUE(bits == 8 || bits == 16) << f;
    // Starts behind the format chunk, at 36 for the usual 16-byte format, and steps over other
    // chunks by their stored size until the sound data is found.
    size_t at = 12 + 8 + le32(s, 16);
    while (at + 8 <= s.size() && s.substr(at, 4) != "data") at += 8 + le32(s, at + 4);
    ASSERT_LE(at + 8, s.size()) << f << ": no data chunk";
    uint32_t bytes = le32(s, at + 4);
    EXPECT_LE(at + 8 + bytes, s.size()) << f;
    // With one channel, a sample takes bits / 8 bytes: 11,025 bytes of 8-bit sound at 11,025 Hz
    // last one second.
    double seconds = static_cast<double>(bytes) / (rate * (bits / 8));
    EXPECT_GT(seconds, 0.2) << f;
    EXPECT_LE(seconds, 1.5) << f;
  }
}

TEST(ShippedFiles, SamplePageShowsItsPicture) {
  std::string gif = read_file(kData + "vesk.gif");
  // A GIF starts with a 6-byte signature and a 7-byte screen descriptor; the width and height read
  // below lie at 6 and 8.
  ASSERT_GT(gif.size(), 13u);
  EXPECT_EQ(gif.substr(0, 6), "GIF89a");
  EXPECT_GT(le16(gif, 6), 0);
  EXPECT_GT(le16(gif, 8), 0);
  EXPECT_EQ(gif.back(), ';');  // the trailer
  std::string page = read_file(kData + "vesk.htm");
  EXPECT_NE(page.find("<img"), std::string::npos);
  EXPECT_NE(page.find("vesk.gif"), std::string::npos);
}

namespace {

// Each resource statement of ui/icons.rc: id, type, file.
struct RcEntry {
  int id;
  std::string type;
  std::string file;
};

std::vector<RcEntry> rc_entries() {
  std::vector<RcEntry> out;
  std::istringstream in(read_file(kRoot + "/ui/icons.rc"));
  std::string line;
  while (std::getline(in, line)) {
    int id = 0;
    char type[16] = {0};
    char file[256] = {0};
    // Only lines with a number, a word and a quoted name give all three values, so comments and
    // other statements drop out. The widths 15 and 255 leave room for the terminating zero in the
    // two buffers.
    if (std::sscanf(line.c_str(), "%d %15s \"%255[^\"]\"", &id, type, file) == 3) out.push_back({id, type, file});
  }
  return out;
}

}  // namespace

TEST(ResourcePictures, EveryDeclaredFileIsARealPicture) {
  std::vector<RcEntry> entries = rc_entries();
  // Ids are kept apart by type, so a number declared as a bitmap can't stand in for a missing
  // icon.
  std::set<int> icons;
  std::set<int> cursors;
  std::set<int> bitmaps;
  for (const RcEntry& e : entries) {
    std::string s = read_file(kRoot + "/" + e.file);
    // 22 bytes are the 6-byte header of an icon or cursor file and one 16-byte directory entry.
    ASSERT_GT(s.size(), 22u) << e.file;
    if (e.type == "ICON" || e.type == "CURSOR") {
      EXPECT_EQ(le16(s, 0), 0) << e.file;
      // The type field is 1 for icons and 2 for cursors, so a file declared under the wrong type
      // is caught.
      EXPECT_EQ(le16(s, 2), e.type == "ICON" ? 1 : 2) << e.file;
      uint16_t count = le16(s, 4);
      ASSERT_GT(count, 0) << e.file;
      for (uint16_t i = 0; i < count; ++i) {
        // The second entry, i = 1, starts at 22. Within an entry the image size is at 8 and its
        // offset in the file at 12.
        size_t dir = 6 + 16u * i;
        uint32_t size = le32(s, dir + 8);
        uint32_t offset = le32(s, dir + 12);
        EXPECT_LE(static_cast<size_t>(offset) + size, s.size()) << e.file;
        // 40 is the length of a BITMAPINFOHEADER, which opens a DIB image; an image stored as PNG
        // would start with other bytes.
        EXPECT_EQ(le32(s, offset), 40u) << e.file << ": image is not a DIB";
      }
      (e.type == "ICON" ? icons : cursors).insert(e.id);
    } else if (e.type == "BITMAP") {
      EXPECT_EQ(s.substr(0, 2), "BM") << e.file;
      EXPECT_EQ(le32(s, 2), s.size()) << e.file;
      bitmaps.insert(e.id);
    } else {
      ADD_FAILURE() << "unexpected type " << e.type;
    }
  }
  for (int id : {101, 102, 103, 104, 108, 109, 110, 111, 112, 113, 114, 118, 119, 121, 122, 434})
    EXPECT_TRUE(icons.count(id)) << "icon " << id;
  for (int id = 150; id <= 162; ++id) EXPECT_TRUE(bitmaps.count(id)) << "bitmap " << id;
  for (int id = 181; id <= 184; ++id) EXPECT_TRUE(cursors.count(id)) << "cursor " << id;
}

TEST(ResourcePictures, SmallButtonIconsHaveTheirSizes) {
  // 112 and 114 are loaded at 16x16 and 12x12; a missing size would be scaled.
  const std::map<int, int> sizes = {{112, 16}, {114, 12}};
  for (const RcEntry& e : rc_entries()) {
    auto it = sizes.find(e.id);
    if (e.type != "ICON" || it == sizes.end()) continue;
    std::string s = read_file(kRoot + "/" + e.file);
    ASSERT_GT(s.size(), 22u);
    // Bytes 6 and 7 are the width and height in the first directory entry, so the wanted size must
    // be the file's first image.
    EXPECT_EQ(static_cast<unsigned char>(s[6]), it->second) << e.file;
    EXPECT_EQ(static_cast<unsigned char>(s[7]), it->second) << e.file;
  }
}

namespace {

// Runs the program's own readers over copies of the shipped files in a fresh
// current folder, under the locale named by LANG.
class ShippedTextsThroughTheReaders : public ::testing::Test {
 protected:
  // The copies can only be written once the folder is known to be ready, since the readers look in
  // the current folder. Whether LANG was set is kept apart from its value, so that TearDown can
  // tell an unset variable from an empty one.
  void SetUp() override {
    ASSERT_TRUE(folder.ok());
    for (const char* f : {"vesktips.eng", "vesktips.deu", "vesktips.esp", "vesktips.fra", "veskhelp.eng"})
      TempFolder::write(f, read_file(kData + f));
    const char* lang = getenv("LANG");
    had_lang = lang != nullptr;
    // Copies the text, because the pointer from getenv may no longer be valid after the tests call
    // setenv.
    if (had_lang) old_lang = lang;
  }
  // The environment belongs to the whole process, so LANG is put back for the tests that run
  // later.
  void TearDown() override {
    if (had_lang)
      setenv("LANG", old_lang.c_str(), 1);
    else
      unsetenv("LANG");
  }
  TempFolder folder;
  bool had_lang = false;
  std::string old_lang;
};

}  // namespace

TEST_F(ShippedTextsThroughTheReaders, EveryTipComesOutInItsLanguage) {
  const std::pair<const char*, const char*> locales[] = {
      {"en_GB.UTF-8", "eng"}, {"de_DE.UTF-8", "deu"}, {"es_ES.UTF-8", "esp"}, {"fr_FR.UTF-8", "fra"}};
  for (const auto& l : locales) {
    // LANG changes between rounds in the same process, so the lookup must choose its file by the
    // current value and not by the one it saw first.
    setenv("LANG", l.first, 1);
    TipsFile f = parse_tips(std::string("vesktips.") + l.second);
    ASSERT_FALSE(f.tips.empty());
    for (const auto& e : f.tips) {
      char buffer[1024];
      int n = tips_lookup(nullptr, e.first, buffer, sizeof buffer);
      std::string want = unescape(e.second);
      // Checks the returned length as well as the text: building a string from the buffer stops at
      // the first zero, while the length should match the whole translated tip.
      EXPECT_EQ(n, static_cast<int>(want.size())) << l.second << " @" << e.first;
      EXPECT_EQ(std::string(buffer), want) << l.second << " @" << e.first;
    }
  }
}

TEST_F(ShippedTextsThroughTheReaders, EveryHelpEntryComesOutWhole) {
  setenv("LANG", "en_US.UTF-8", 1);
  HelpFile h = parse_help("veskhelp.eng");
  ASSERT_FALSE(h.entries.empty());
  for (const auto& e : h.entries) {
    if (e.first == 5116 || e.first == 5117 || e.first == 5138) continue;  // these show tip 15300
    static char text[HELP_TEXT_SIZE];
    // Starts with the opposite of the expected value, so a lookup that never sets the flag fails
    // the check below.
    bool centred = !e.second.centred;
    help_text_lookup(e.first, text, sizeof text, &centred);
    EXPECT_EQ(std::string(text), e.second.text) << "@" << e.first;
    EXPECT_EQ(centred, e.second.centred) << "@" << e.first;
  }
}

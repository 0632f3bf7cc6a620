// vesk-drive: drives the windows of other programs the way a person would.
//
// One command per invocation; results go to stdout, diagnostics to stderr.
// Exit status: 0 done, 1 window/control not found or the action failed,
// 2 usage error. Window handles print in decimal and are accepted in decimal
// or hexadecimal ("0x..."). A control is named by its id inside a window;
// id 0 (or ".") means the window itself. The driver knows window classes,
// control ids and messages only, nothing of the program it drives.
#include <windows.h>

#include <commctrl.h>
#include <fcntl.h>
#include <io.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Runs one command against windows of other processes and exits. main splits the arguments into
// positional ones and options, looks the command up in COMMANDS and returns what its handler
// returns, so a handler's result is the exit status. Many handlers begin with need_control, which
// turns a handle and an id into live windows or reports why it can't. They then act by messages,
// posted where the target may block and sent with a time limit where an answer is needed.
// Tree-view items and dropped files go through memory allocated in the target's process. Commands
// that wait poll with short sleeps until their timeout.
constexpr DWORD SEND_TIMEOUT_MS = 5000;
// Longest text read, without its terminator; buffers are allocated larger, so that index TEXT_MAX
// can still take a zero. It must also fit a WORD, because cmd_lines passes it to EM_GETLINE as
// one.
constexpr int TEXT_MAX = 32768;

const char USAGE[] =
    "usage: vesk-drive COMMAND ...\n"
    "  find [--caption T|--prefix T] [--class C] [--has-control ID] [--visible]\n"
    "       [--owner H] [--timeout MS] [--all]      print matching top-level window(s)\n"
    "  list                                        top-level windows: handle class visible pid caption\n"
    "  children H                                  descendants: handle id class visible text\n"
    "  click H ID                                  press a button (posted BM_CLICK)\n"
    "  check H ID 0|1 [--timeout MS]               click a check box until it has that state\n"
    "  checked H ID                                print a button's check state\n"
    "  settext H ID TEXT                           set a control's text (WM_SETTEXT)\n"
    "  settextu H ID HEX                           the same, wide, from the hex of a UTF-8 text\n"
    "  gettext H [ID]                              print a control's text\n"
    "  items H ID                                  list-box/combo-box items, tree-view items\n"
    "  lines H ID FIRST [COUNT]                    lines of an edit or rich-edit control (EM_GETLINE)\n"
    "  type H ID TEXT [--post]                     type characters (WM_CHAR; \\n is Enter)\n"
    "  command H ID [CODE]                         post WM_COMMAND from control ID\n"
    "  send H MSG [WPARAM [LPARAM]] [--timeout MS] send a message, print its result\n"
    "  post H MSG [WPARAM [LPARAM]]                post a message\n"
    "  key H ID KEY [--input]                      press a key (posted WM_KEYDOWN/UP, or real\n"
    "                                              keyboard input to the focused control)\n"
    "  focus H ID                                  bring H to the front and focus control ID\n"
    "  close H                                     ask a window to close (posted WM_CLOSE)\n"
    "  gone H [--timeout MS]                       wait until a window no longer exists\n"
    "  rect H [ID]                                 print left top right bottom and foreground=0|1\n"
    "  move H X Y [WIDTH HEIGHT]                   move (and size) a window, not activating it\n"
    "  settle [H...]                               let windows (default: all visible) paint\n"
    "  foreground                                  print the foreground window\n"
    "  focused                                     print the focused control: handle id class\n"
    "  enabled H ID                                print 1 when the control is enabled, else 0\n"
    "  drop H ID PATH...                           drop files on a control (posted WM_DROPFILES)\n";

// Returns the exit status for wrong usage, so that a caller can report and leave in one statement.
// With a null `why` the command summary is printed alone.
int usage(const char* why) {
  if (why) fprintf(stderr, "vesk-drive: %s\n", why);
  fputs(USAGE, stderr);
  return 2;
}

// Base 0 lets the prefix choose the number system: "16" and "0x10" both give 16, but "010" gives
// 8. Null, empty text or anything left over after the number fails, and *out then keeps its value,
// which callers use as their default.
bool parse_long(const char* text, long* out) {
  if (!text || !*text) return false;
  char* end = nullptr;
  long v = strtol(text, &end, 0);
  if (*end) {
    // Values above LONG_MAX (handles, message parameters) come as unsigned.
    unsigned long u = strtoul(text, &end, 0);
    if (*end) return false;
    v = (long)u;
  }
  *out = v;
  return true;
}

// The cast through unsigned long widens with zeros where pointers have 64 bits: "-1" becomes
// 0xFFFFFFFF there, not a handle with its upper half set.
bool parse_handle(const char* text, HWND* out) {
  long v = 0;
  if (!parse_long(text, &v)) return false;
  *out = (HWND)(ULONG_PTR)(unsigned long)v;
  return true;
}

// Passed to find_child_proc through LPARAM: the id goes in, and `found` stays null unless a window
// matches.
struct FindChild {
  int id;
  HWND found;
};

// FALSE ends the enumeration, so the first match in EnumChildWindows' order wins when several
// descendants share an id. That call visits nested children too, so no recursion is needed here.
BOOL CALLBACK find_child_proc(HWND child, LPARAM lp) {
  FindChild* f = (FindChild*)lp;
  if (GetDlgCtrlID(child) == f->id) {
    f->found = child;
    return FALSE;
  }
  return TRUE;
}

// A control by id: a direct child first, else any descendant (the edit inside
// a combo box, controls on a tab page).
HWND control_of(HWND top, const char* id_text) {
  if (!IsWindow(top)) return nullptr;
  if (!strcmp(id_text, ".")) return top;
  long id = 0;
  if (!parse_long(id_text, &id)) return nullptr;
  // Zero is settled before the search, so a child whose own id is 0 can't be reached by id; it has
  // to be named by its own handle.
  if (id == 0) return top;
  HWND direct = GetDlgItem(top, (int)id);
  if (direct) return direct;
  FindChild f = {(int)id, nullptr};
  EnumChildWindows(top, find_child_proc, (LPARAM)&f);
  return f.found;
}

// Empty when the call fails, since the buffer starts empty; comparisons with a class name then
// simply don't match.
std::string class_of(HWND w) {
  char buf[256] = "";
  GetClassNameA(w, buf, sizeof buf);
  return buf;
}

// Reads a window's text; across processes WM_GETTEXT is marshalled by the system.
bool text_of(HWND w, std::string* out) {
  std::vector<char> buf(TEXT_MAX + 1, 0);
  DWORD_PTR len = 0;
  // SMTO_ABORTIFHUNG gives up at once on a window the system already counts as not responding; the
  // time limit covers the others. On failure *out is left as it was.
  if (!SendMessageTimeoutA(w, WM_GETTEXT, TEXT_MAX, (LPARAM)buf.data(), SMTO_ABORTIFHUNG, SEND_TIMEOUT_MS, &len))
    return false;
  buf[TEXT_MAX] = 0;
  out->assign(buf.data());
  return true;
}

// Text for one-line listings: line breaks and tabs as escapes.
std::string one_line(const std::string& s) {
  // The listings separate columns by tabs and rows by line breaks, so a raw one inside a caption
  // would shift the fields for whoever parses the output.
  std::string r;
  for (char c : s) {
    if (c == '\n')
      r += "\\n";
    else if (c == '\r')
      r += "\\r";
    else if (c == '\t')
      r += "\\t";
    else
      r += c;
  }
  return r;
}

// Expands \n, \r, \t and \\ in typed text.
std::string unescape(const char* s) {
  std::string r;
  for (; *s; ++s) {
    // A backslash that ends the text has nothing to escape and is typed as it is.
    if (*s == '\\' && s[1]) {
      ++s;
      switch (*s) {
        case 'n':
          // The Enter key reaches a control as WM_CHAR 13, not 10, which is why "\n" and "\r" give
          // the same character.
          r += '\r';
          break;  // Enter
        case 'r':
          r += '\r';
          break;
        case 't':
          r += '\t';
          break;
        case 'e':
          r += '\x1b';
          break;
        // Other characters stand for themselves without the backslash: "\\" types one backslash
        // and "\q" types q.
        default:
          r += *s;
          break;
      }
    } else {
      r += *s;
    }
  }
  return r;
}

// Options of the form --name VALUE or --flag, taken out of the argument list.
struct Args {
  // Arguments after the command's name that are not options, in their order; options may stand
  // anywhere between them without shifting the indices.
  std::vector<std::string> pos;
  // Names keep their leading dashes, and a flag has an empty value. Repeated options are all
  // stored, but value() returns the first.
  std::vector<std::pair<std::string, std::string>> opt;

  bool has(const char* name) const {
    for (auto& o : opt)
      if (o.first == name) return true;
    return false;
  }
  // The pointer leads into the strings of `opt`: it holds as long as this Args lives and its
  // options don't change. cmd_find relies on that when it keeps such pointers in its Filter.
  const char* value(const char* name) const {
    for (auto& o : opt)
      if (o.first == name) return o.second.c_str();
    return nullptr;
  }
  // A missing option gives the fallback. Text that isn't a number gives 0 and sets *bad, which is
  // never cleared here, so several calls can share one flag and the caller tests it once at the
  // end.
  long number(const char* name, long fallback, bool* bad) const {
    const char* v = value(name);
    if (!v) return fallback;
    long n = 0;
    if (!parse_long(v, &n)) *bad = true;
    return n;
  }
};

// An option with a value must be named here: otherwise split_args takes it for a flag, and its
// value ends up among the positional arguments.
bool option_takes_value(const std::string& name) {
  return name == "--caption" || name == "--prefix" || name == "--class" || name == "--has-control" ||
         name == "--timeout" || name == "--owner";
}

// Starts behind the program's and the command's names. False means that an option which needs a
// value came last.
bool split_args(int argc, char** argv, Args* a) {
  for (int i = 2; i < argc; ++i) {
    std::string s = argv[i];
    // Two dashes and at least one more character make an option, so "-5" and a bare "--" stay
    // positional and negative coordinates need no quoting.
    if (s.size() > 2 && s[0] == '-' && s[1] == '-') {
      if (option_takes_value(s)) {
        if (i + 1 >= argc) return false;
        // The next argument is taken whatever it looks like: "--caption --x" looks for a window
        // with the caption "--x".
        a->opt.push_back({s, argv[++i]});
      } else {
        a->opt.push_back({s, ""});
      }
    } else {
      a->pos.push_back(s);
    }
  }
  return true;
}

// ---- find / list -------------------------------------------------------

struct Filter {
  // The whole caption, compared exactly; `prefix` compares just the beginning. For these and
  // `cls`, null means that the test is left out, and tests that are given must all hold.
  const char* caption = nullptr;
  const char* prefix = nullptr;
  const char* cls = nullptr;
  long has_control = 0;
  bool visible = false;
  HWND owner = nullptr;
  // Kept apart from `owner`, because a null owner is a valid wish: "--owner 0" finds windows that
  // have no owner, while without the option ownership isn't looked at.
  bool any_owner = true;
  std::vector<HWND> hits;
};

// Returns TRUE on a mismatch and on a match alike, so that the enumeration goes on and `hits`
// gathers all matching windows for --all.
BOOL CALLBACK filter_proc(HWND w, LPARAM lp) {
  Filter* f = (Filter*)lp;
  if (f->visible && !IsWindowVisible(w)) return TRUE;
  // The class is compared with its case here, unlike in cmd_items.
  if (f->cls && class_of(w) != f->cls) return TRUE;
  if (!f->any_owner && GetWindow(w, GW_OWNER) != f->owner) return TRUE;
  if (f->caption || f->prefix) {
    char buf[1024] = "";
    // For a window of another process GetWindowTextA reads the caption the system has stored and
    // sends no message, so a hung program can't block the search. Captions are compared as cut to
    // 1023 characters.
    GetWindowTextA(w, buf, sizeof buf);
    if (f->caption && strcmp(buf, f->caption) != 0) return TRUE;
    if (f->prefix && strncmp(buf, f->prefix, strlen(f->prefix)) != 0) return TRUE;
  }
  if (f->has_control) {
    FindChild c = {(int)f->has_control, nullptr};
    EnumChildWindows(w, find_child_proc, (LPARAM)&c);
    if (!c.found) return TRUE;
  }
  f->hits.push_back(w);
  return TRUE;
}

int cmd_find(const Args& a) {
  bool bad = false;
  long timeout = a.number("--timeout", 10000, &bad);
  Filter f;
  f.caption = a.value("--caption");
  f.prefix = a.value("--prefix");
  f.cls = a.value("--class");
  f.has_control = a.number("--has-control", 0, &bad);
  f.visible = a.has("--visible");
  if (const char* o = a.value("--owner")) {
    f.any_owner = false;
    if (!parse_handle(o, &f.owner)) bad = true;
  }
  if (bad || !a.pos.empty()) return usage("find: bad arguments");
  // Visibility or an owner can narrow a search but is not enough to start one.
  if (!f.caption && !f.prefix && !f.cls && !f.has_control)
    return usage("find: give a caption, prefix, class or control");
  DWORD start = GetTickCount();
  for (;;) {
    f.hits.clear();
    EnumWindows(filter_proc, (LPARAM)&f);
    if (!f.hits.empty()) break;
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 it
    // gives 32. As the test follows the search, a timeout of 0 still looks once.
    if ((long)(GetTickCount() - start) >= timeout) {
      fprintf(stderr, "vesk-drive: no such window within %ld ms\n", timeout);
      return 1;
    }
    Sleep(50);
  }
  if (a.has("--all")) {
    for (HWND h : f.hits) printf("%lu\n", (unsigned long)(ULONG_PTR)h);
  } else {
    // Without --all the first hit in the order of EnumWindows stands for the rest.
    printf("%lu\n", (unsigned long)(ULONG_PTR)f.hits[0]);
  }
  return 0;
}

BOOL CALLBACK list_proc(HWND w, LPARAM) {
  char caption[1024] = "";
  GetWindowTextA(w, caption, sizeof caption);
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  printf("%lu\t%s\t%d\t%lu\t%s\n", (unsigned long)(ULONG_PTR)w, class_of(w).c_str(), IsWindowVisible(w) ? 1 : 0,
         (unsigned long)pid, one_line(caption).c_str());
  return TRUE;
}

int cmd_list(const Args& a) {
  if (!a.pos.empty()) return usage("list takes no arguments");
  EnumWindows(list_proc, 0);
  return 0;
}

// The text comes through text_of, since GetWindowText can't read a control of another process. A
// control that doesn't answer is still listed, with an empty text, after a wait of up to
// SEND_TIMEOUT_MS.
BOOL CALLBACK children_proc(HWND w, LPARAM) {
  std::string text;
  text_of(w, &text);
  printf("%lu\t%d\t%s\t%d\t%s\n", (unsigned long)(ULONG_PTR)w, GetDlgCtrlID(w), class_of(w).c_str(),
         IsWindowVisible(w) ? 1 : 0, one_line(text).c_str());
  return TRUE;
}

// ---- controls ---------------------------------------------------------

// Resolves "H ID" from the first two positional arguments.
int need_control(const Args& a, size_t count, HWND* top, HWND* ctl) {
  // Returns 0 when the windows are resolved, else the exit status with the reason already printed:
  // 2 for malformed arguments, 1 for a window or control that isn't there. `count` is how many
  // positional arguments the command needs; below 2, *ctl is not touched.
  if (a.pos.size() < count) return usage("missing arguments");
  if (!parse_handle(a.pos[0].c_str(), top)) return usage("bad window handle");
  if (!IsWindow(*top)) {
    fprintf(stderr, "vesk-drive: no window %s\n", a.pos[0].c_str());
    return 1;
  }
  if (count >= 2) {
    long id = 0;
    // Parsed here although control_of parses it again: control_of answers null in both cases, and
    // this tells a malformed id (status 2) from a control that doesn't exist (status 1).
    if (a.pos[1] != "." && !parse_long(a.pos[1].c_str(), &id)) return usage("bad control id");
    *ctl = control_of(*top, a.pos[1].c_str());
    if (!*ctl) {
      fprintf(stderr, "vesk-drive: no control %s in window %s\n", a.pos[1].c_str(), a.pos[0].c_str());
      return 1;
    }
  }
  return 0;
}

int cmd_children(const Args& a) {
  HWND top = nullptr, ctl = nullptr;
  if (int rc = need_control(a, 1, &top, &ctl)) return rc;
  EnumChildWindows(top, children_proc, 0);
  return 0;
}

int cmd_click(const Args& a) {
  HWND top = nullptr, ctl = nullptr;
  if (int rc = need_control(a, 2, &top, &ctl)) return rc;
  // Posted, so that a click which opens a modal dialog does not block us.
  return PostMessageA(ctl, BM_CLICK, 0, 0) ? 0 : 1;
}

// The answer of BM_GETCHECK: 0 clear, 1 checked, 2 undetermined for a three-state box. -1 means
// that the control did not answer in time.
long check_state(HWND ctl) {
  DWORD_PTR r = 0;
  if (!SendMessageTimeoutA(ctl, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, SEND_TIMEOUT_MS, &r)) return -1;
  return (long)r;
}

int cmd_checked(const Args& a) {
  HWND top = nullptr, ctl = nullptr;
  if (int rc = need_control(a, 2, &top, &ctl)) return rc;
  long s = check_state(ctl);
  if (s < 0) return 1;
  printf("%ld\n", s);
  return 0;
}

int cmd_check(const Args& a) {
  HWND top = nullptr, ctl = nullptr;
  if (int rc = need_control(a, 3, &top, &ctl)) return rc;
  bool bad = false;
  long want = 0;
  long timeout = a.number("--timeout", 5000, &bad);
  if (bad || !parse_long(a.pos[2].c_str(), &want)) return usage("check: bad state");
  DWORD start = GetTickCount();
  // Neither a check state nor the -1 of check_state, so the first pass always counts as a new
  // state and clicks, unless the box is already as wanted.
  long clicked_from = -2;
  for (;;) {
    long s = check_state(ctl);
    if (s == want) return 0;
    // One click per observed state, then wait for the program to act on it.
    if (s != clicked_from) {
      PostMessageA(ctl, BM_CLICK, 0, 0);
      clicked_from = s;
    }
    if ((long)(GetTickCount() - start) >= timeout) {
      fprintf(stderr, "vesk-drive: check box stays at %ld\n", s);
      return 1;
    }
    Sleep(30);
  }
}

int cmd_settext(const Args& a) {
  HWND top = nullptr, ctl = nullptr;
  if (int rc = need_control(a, 3, &top, &ctl)) return rc;
  DWORD_PTR r = 0;
  if (!SendMessageTimeoutA(ctl, WM_SETTEXT, 0, (LPARAM)a.pos[2].c_str(), SMTO_ABORTIFHUNG, SEND_TIMEOUT_MS, &r))
    return 1;
  // The message arriving is not enough: an answer of 0 from the control counts as a failure.
  return r ? 0 : 1;
}

// A text beyond the code page: the command line reaches the driver in the
// code page, so it comes as the hex of its UTF-8 bytes.
int cmd_settextu(const Args& a) {
  HWND top = nullptr, ctl = nullptr;
  if (int rc = need_control(a, 3, &top, &ctl)) return rc;
  const std::string& hex = a.pos[2];
  std::string utf8;
  // Two digits make one byte, so "c3a9" becomes C3 A9, the letter é. A single digit left at the
  // end is ignored.
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    utf8 += static_cast<char>(strtol(hex.substr(i, 2).c_str(), nullptr, 16));
  // One unit per UTF-8 byte is always enough: one to three bytes become one UTF-16 unit and four
  // bytes become two. The extra unit holds the terminator.
  std::wstring wide(utf8.size() + 1, L'\0');
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, &wide[0], static_cast<int>(wide.size()));
  if (n <= 0 && !utf8.empty()) return 1;
  DWORD_PTR r = 0;
  if (!SendMessageTimeoutW(ctl, WM_SETTEXT, 0, (LPARAM)wide.c_str(), SMTO_ABORTIFHUNG, SEND_TIMEOUT_MS, &r)) return 1;
  return r ? 0 : 1;
}

int cmd_gettext(const Args& a) {
  HWND top = nullptr, ctl = nullptr;
  // With just a handle, the command calls itself once with "." added, which names the window
  // itself.
  if (a.pos.size() == 1) {
    Args b = a;
    b.pos.push_back(".");
    return cmd_gettext(b);
  }
  if (int rc = need_control(a, 2, &top, &ctl)) return rc;
  std::string text;
  if (!text_of(ctl, &text)) return 1;
  // Written raw, without the escapes of the listings, so a text of several lines comes out as
  // several lines.
  fwrite(text.data(), 1, text.size(), stdout);
  fputc('\n', stdout);
  return 0;
}

// Lines of a (rich-)edit control, one per output line without their line
// ends; across processes EM_GETLINE is marshalled by the system.
int cmd_lines(const Args& a) {
  HWND top = nullptr, ctl = nullptr;
  if (int rc = need_control(a, 3, &top, &ctl)) return rc;
  long first = 0, count = 1;
  if (!parse_long(a.pos[2].c_str(), &first) || first < 0) return usage("bad first line");
  if (a.pos.size() > 3 && (!parse_long(a.pos[3].c_str(), &count) || count < 0)) return usage("bad line count");
  std::vector<char> buf(TEXT_MAX + 2, 0);
  // EM_GETLINE finds the size of its buffer in the buffer's first WORD, and the answer overwrites
  // it, so the size has to be set again for each line.
  for (long line = first; line < first + count; ++line) {
    *(WORD*)buf.data() = (WORD)TEXT_MAX;
    DWORD_PTR n = 0;
    if (!SendMessageTimeoutA(ctl, EM_GETLINE, (WPARAM)line, (LPARAM)buf.data(), SMTO_ABORTIFHUNG, SEND_TIMEOUT_MS,
                             &n)) {
      fprintf(stderr, "vesk-drive: the control does not answer\n");
      return 1;
    }
    // EM_GETLINE does not terminate the text, so its length is taken from the answer and limited
    // to what the buffer holds. A line past the end answers 0 and prints as an empty line.
    std::string text(buf.data(), std::min<size_t>((size_t)n, TEXT_MAX));
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
    fwrite(text.data(), 1, text.size(), stdout);
    fputc('\n', stdout);
  }
  return 0;
}

int cmd_enabled(const Args& a) {
  HWND top = nullptr, ctl = nullptr;
  if (int rc = need_control(a, 2, &top, &ctl)) return rc;
  // Looks at the control's own state alone: a control inside a disabled window still prints 1.
  printf("%d\n", IsWindowEnabled(ctl) ? 1 : 0);
  return 0;
}

// List and combo boxes: the system marshals their string messages across processes.
constexpr long ITEMS_MAX = 100000;

// List and combo boxes differ in their message numbers but not in how these four are used, so the
// caller passes them in. The output is a line with the selected index, then one line per item with
// its index and text.
int print_string_items(HWND ctl, UINT count_msg, UINT len_msg, UINT text_msg, UINT sel_msg) {
  DWORD_PTR n = 0, sel = 0;
  if (!SendMessageTimeoutA(ctl, count_msg, 0, 0, SMTO_ABORTIFHUNG, SEND_TIMEOUT_MS, &n) ||
      !SendMessageTimeoutA(ctl, sel_msg, 0, 0, SMTO_ABORTIFHUNG, SEND_TIMEOUT_MS, &sel)) {
    fprintf(stderr, "vesk-drive: the control does not answer\n");
    return 1;
  }
  long count = (long)n;
  // A control that reports an error answers -1, which is treated as an empty list.
  if (count < 0) count = 0;
  if (count > ITEMS_MAX) count = ITEMS_MAX;
  // -1 here means that nothing is selected.
  printf("selected\t%ld\n", (long)sel);
  // A control of a Unicode window answers its string messages in UTF-16 even when
  // asked through the ANSI form across processes: read it wide and convert.
  bool wide = IsWindowUnicode(ctl) != 0;
  std::vector<wchar_t> buf(TEXT_MAX + 2, 0);
  // Twice the size of the wide buffer, since in a double-byte code page one UTF-16 unit can take
  // two bytes.
  std::vector<char> text(2 * TEXT_MAX + 2, 0);
  for (long i = 0; i < count; ++i) {
    DWORD_PTR len = 0;
    BOOL ok = wide ? SendMessageTimeoutW(ctl, len_msg, i, 0, SMTO_ABORTIFHUNG, SEND_TIMEOUT_MS, &len)
                   : SendMessageTimeoutA(ctl, len_msg, i, 0, SMTO_ABORTIFHUNG, SEND_TIMEOUT_MS, &len);
    if (!ok) return 1;
    // Texts longer than the buffer (or items without texts) are not read.
    if ((long)len < 0 || (long)len > TEXT_MAX) {
      printf("%ld\t\n", i);
      continue;
    }
    // Zeroed for each item, so that a message or conversion which writes nothing prints as an
    // empty text and not as the item before.
    std::fill(buf.begin(), buf.end(), 0);
    std::fill(text.begin(), text.end(), 0);
    DWORD_PTR got = 0;
    if (wide) {
      if (!SendMessageTimeoutW(ctl, text_msg, i, (LPARAM)buf.data(), SMTO_ABORTIFHUNG, SEND_TIMEOUT_MS, &got)) return 1;
      // In range, because lengths above TEXT_MAX were passed over and the buffer has TEXT_MAX + 2
      // units.
      buf[len] = 0;
      WideCharToMultiByte(CP_ACP, 0, buf.data(), -1, text.data(), (int)text.size() - 1, nullptr, nullptr);
    } else {
      if (!SendMessageTimeoutA(ctl, text_msg, i, (LPARAM)text.data(), SMTO_ABORTIFHUNG, SEND_TIMEOUT_MS, &got))
        return 1;
      text[len] = 0;
    }
    printf("%ld\t%s\n", i, one_line(text.data()).c_str());
  }
  return 0;
}

// A tree view keeps its items in the owner's memory: read them through a
// buffer allocated inside the owning process.
struct RemoteBuffer {
  HANDLE process = nullptr;
  // An address in the other process: here it may be used for arithmetic and for the calls that
  // take a process handle, but never dereferenced.
  char* base = nullptr;
  // The memory is freed through the process handle, so the handle must be closed last. The early
  // returns of print_tree rely on this destructor for their cleanup.
  ~RemoteBuffer() {
    if (base) VirtualFreeEx(process, base, 0, MEM_RELEASE);
    if (process) CloseHandle(process);
  }
};

// Bytes of text read per tree item; longer texts come out cut.
constexpr int TREE_TEXT = 1024;
constexpr int TREE_MAX_ITEMS = 100000;

// Writes a request into the remote block, has the tree fill it in, and reads back the structure
// and the text behind it. The system doesn't marshal the pointers of this message, so both must be
// addresses in the tree's own process. The structure holds pointers, so its layout matches only
// when driver and target have the same pointer size.
bool tree_item_text(HWND tree, RemoteBuffer* rb, HTREEITEM item, std::string* out, bool* selected) {
  TVITEMA tv = {};
  tv.mask = TVIF_TEXT | TVIF_STATE | TVIF_HANDLE;
  tv.hItem = item;
  tv.stateMask = TVIS_SELECTED;
  tv.pszText = rb->base + sizeof(TVITEMA);
  tv.cchTextMax = TREE_TEXT;
  SIZE_T done = 0;
  if (!WriteProcessMemory(rb->process, rb->base, &tv, sizeof tv, &done)) return false;
  DWORD_PTR r = 0;
  if (!SendMessageTimeoutA(tree, TVM_GETITEMA, 0, (LPARAM)rb->base, SMTO_ABORTIFHUNG, SEND_TIMEOUT_MS, &r) || !r)
    return false;
  TVITEMA back = {};
  char text[TREE_TEXT + 1] = "";
  if (!ReadProcessMemory(rb->process, rb->base, &back, sizeof back, &done)) return false;
  if (!ReadProcessMemory(rb->process, rb->base + sizeof(TVITEMA), text, TREE_TEXT, &done)) return false;
  text[TREE_TEXT] = 0;
  *out = text;
  *selected = (back.state & TVIS_SELECTED) != 0;
  return true;
}

// Null stands for "no such item" and for a tree that did not answer; the loops in print_tree end
// on either.
HTREEITEM tree_next(HWND tree, UINT how, HTREEITEM from) {
  DWORD_PTR r = 0;
  if (!SendMessageTimeoutA(tree, TVM_GETNEXTITEM, how, (LPARAM)from, SMTO_ABORTIFHUNG, SEND_TIMEOUT_MS, &r))
    return nullptr;
  return (HTREEITEM)r;
}

int print_tree(HWND tree) {
  DWORD pid = 0;
  GetWindowThreadProcessId(tree, &pid);
  RemoteBuffer rb;
  // VM_OPERATION is needed to allocate and free, the read and write rights to pass the item back
  // and forth.
  rb.process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
  if (!rb.process) return 1;
  rb.base = (char*)VirtualAllocEx(rb.process, nullptr, sizeof(TVITEMA) + TREE_TEXT + 16, MEM_COMMIT, PAGE_READWRITE);
  if (!rb.base) return 1;
  // Depth-first walk without recursion: (item, depth) pairs.
  std::vector<std::pair<HTREEITEM, int>> stack;
  HTREEITEM root = tree_next(tree, TVGN_ROOT, nullptr);
  std::vector<std::pair<HTREEITEM, int>> roots;
  for (HTREEITEM it = root; it; it = tree_next(tree, TVGN_NEXT, it)) roots.push_back({it, 0});
  // Pushed in reverse, so that the first item lies on top. With roots A and B, A is popped first
  // and its children go on top of B, which prints A, A's children, then B, as the tree shows them.
  for (auto r = roots.rbegin(); r != roots.rend(); ++r) stack.push_back(*r);
  int printed = 0;
  while (!stack.empty() && printed < TREE_MAX_ITEMS) {
    auto [item, depth] = stack.back();
    stack.pop_back();
    std::string text;
    bool sel = false;
    // A failure in the middle gives status 1, but the lines printed before it still come out.
    if (!tree_item_text(tree, &rb, item, &text, &sel)) return 1;
    printf("%d\t%d\t%s\n", depth, sel ? 1 : 0, one_line(text).c_str());
    ++printed;
    std::vector<std::pair<HTREEITEM, int>> kids;
    // Children are found whether or not the item is expanded, so collapsed branches are printed
    // too.
    for (HTREEITEM c = tree_next(tree, TVGN_CHILD, item); c; c = tree_next(tree, TVGN_NEXT, c))
      kids.push_back({c, depth + 1});
    for (auto k = kids.rbegin(); k != kids.rend(); ++k) stack.push_back(*k);
  }
  return 0;
}

int cmd_items(const Args& a) {
  HWND top = nullptr, ctl = nullptr;
  if (int rc = need_control(a, 2, &top, &ctl)) return rc;
  std::string cls = class_of(ctl);
  // Class names must match in full, apart from their case, so a list box registered under a name
  // of its own ends at the error below. ComboLBox is the list that a combo box drops down.
  if (!_stricmp(cls.c_str(), "ListBox") || !_stricmp(cls.c_str(), "ComboLBox"))
    return print_string_items(ctl, LB_GETCOUNT, LB_GETTEXTLEN, LB_GETTEXT, LB_GETCURSEL);
  if (!_stricmp(cls.c_str(), "ComboBox"))
    return print_string_items(ctl, CB_GETCOUNT, CB_GETLBTEXTLEN, CB_GETLBTEXT, CB_GETCURSEL);
  if (!_stricmp(cls.c_str(), WC_TREEVIEWA)) return print_tree(ctl);
  fprintf(stderr, "vesk-drive: control class %s has no items\n", cls.c_str());
  return 1;
}

int cmd_type(const Args& a) {
  HWND top = nullptr, ctl = nullptr;
  if (int rc = need_control(a, 3, &top, &ctl)) return rc;
  std::string text = unescape(a.pos[2].c_str());
  bool post = a.has("--post");
  // Unsigned, so that bytes above 127 keep their value: 0xE9 goes out as 233 and not as a negative
  // number.
  for (unsigned char c : text) {
    if (post) {
      // Posted characters pass through the target's message loop, and the command returns before
      // they are handled. Sent ones go straight to the control's window procedure, each handled
      // before the next.
      if (!PostMessageA(ctl, WM_CHAR, c, 1)) return 1;
    } else {
      DWORD_PTR r = 0;
      if (!SendMessageTimeoutA(ctl, WM_CHAR, c, 1, SMTO_ABORTIFHUNG, SEND_TIMEOUT_MS, &r)) return 1;
    }
  }
  return 0;
}

int cmd_command(const Args& a) {
  HWND top = nullptr, ctl = nullptr;
  // Resolved without need_control, because the id of a menu command need not belong to a control.
  if (a.pos.size() < 2) return usage("command: H ID [CODE]");
  if (!parse_handle(a.pos[0].c_str(), &top)) return usage("bad window handle");
  long id = 0, code = 0;
  if (!parse_long(a.pos[1].c_str(), &id)) return usage("bad command id");
  if (a.pos.size() >= 3 && !parse_long(a.pos[2].c_str(), &code)) return usage("bad notification code");
  if (!IsWindow(top)) return 1;
  ctl = GetDlgItem(top, (int)id);  // menu commands have no control: lParam 0
  // The low word carries the id and the high word the code: id 100 with code 1 gives 0x00010064.
  return PostMessageA(top, WM_COMMAND, MAKEWPARAM(id, code), (LPARAM)ctl) ? 0 : 1;
}

// Shared by send and post, with the convention of need_control: 0 to go on, else the exit status.
// Parameters that are left out are 0, and "-1" is widened with its sign, so it arrives with all
// bits set.
int message_args(const Args& a, HWND* w, UINT* msg, WPARAM* wp, LPARAM* lp) {
  if (a.pos.size() < 2) return usage("H MSG [WPARAM [LPARAM]]");
  long m = 0, x = 0, y = 0;
  if (!parse_handle(a.pos[0].c_str(), w) || !parse_long(a.pos[1].c_str(), &m)) return usage("bad handle or message");
  if (a.pos.size() >= 3 && !parse_long(a.pos[2].c_str(), &x)) return usage("bad wparam");
  if (a.pos.size() >= 4 && !parse_long(a.pos[3].c_str(), &y)) return usage("bad lparam");
  if (!IsWindow(*w)) {
    fprintf(stderr, "vesk-drive: no window %s\n", a.pos[0].c_str());
    return 1;
  }
  *msg = (UINT)m;
  *wp = (WPARAM)x;
  *lp = (LPARAM)y;
  return 0;
}

int cmd_send(const Args& a) {
  HWND w = nullptr;
  UINT msg = 0;
  WPARAM wp = 0;
  LPARAM lp = 0;
  if (int rc = message_args(a, &w, &msg, &wp, &lp)) return rc;
  bool bad = false;
  long timeout = a.number("--timeout", SEND_TIMEOUT_MS, &bad);
  if (bad) return usage("bad timeout");
  DWORD_PTR r = 0;
  // SMTO_NORMAL waits out the whole timeout even for a window that counts as hung, unlike the
  // SMTO_ABORTIFHUNG of the other commands.
  if (!SendMessageTimeoutA(w, msg, wp, lp, SMTO_NORMAL, (UINT)timeout, &r)) {
    fprintf(stderr, "vesk-drive: message not answered within %ld ms\n", timeout);
    return 1;
  }
  printf("%ld\n", (long)r);
  return 0;
}

int cmd_post(const Args& a) {
  HWND w = nullptr;
  UINT msg = 0;
  WPARAM wp = 0;
  LPARAM lp = 0;
  if (int rc = message_args(a, &w, &msg, &wp, &lp)) return rc;
  // Success means that the message was queued, not that the window has handled it.
  return PostMessageA(w, msg, wp, lp) ? 0 : 1;
}

struct KeyName {
  const char* name;
  WORD vk;
};

// Looked up without regard to case. A key that is not listed can still be given by its virtual-key
// number, for example 0x76 for F7.
const KeyName KEYS[] = {
    {"F1", VK_F1},      {"F2", VK_F2},     {"F3", VK_F3},         {"F4", VK_F4},         {"F5", VK_F5},
    {"F6", VK_F6},      {"F10", VK_F10},   {"RETURN", VK_RETURN}, {"ENTER", VK_RETURN},  {"ESCAPE", VK_ESCAPE},
    {"ESC", VK_ESCAPE}, {"TAB", VK_TAB},   {"SPACE", VK_SPACE},   {"DELETE", VK_DELETE}, {"BACK", VK_BACK},
    {"UP", VK_UP},      {"DOWN", VK_DOWN}, {"LEFT", VK_LEFT},     {"RIGHT", VK_RIGHT},   {"HOME", VK_HOME},
    {"END", VK_END},
};

// Tries the names, then a single letter or digit, then a number from 1 to 255. The order decides
// what "5" means: the key 5 (code 0x35), not code 5, while "13" is code 13, Enter.
bool key_code(const char* name, WORD* vk) {
  for (const KeyName& k : KEYS)
    if (!_stricmp(k.name, name)) {
      *vk = k.vk;
      return true;
    }
  long n = 0;
  // Letters and digits have their upper-case ASCII value as virtual-key code, so no table is
  // needed for them.
  if (strlen(name) == 1 && isalnum((unsigned char)name[0])) {
    *vk = (WORD)toupper((unsigned char)name[0]);
    return true;
  }
  if (!parse_long(name, &n) || n <= 0 || n > 255) return false;
  *vk = (WORD)n;
  return true;
}

// Makes the control's top-level window the foreground one and gives the
// control the keyboard focus: a dialog moves its focus itself (WM_NEXTDLGCTL,
// which also updates the default button); any other window gets it through
// its thread's input state.
bool focus_control(HWND top, HWND ctl) {
  HWND root = GetAncestor(ctl, GA_ROOT);
  if (!root) root = top;
  SetForegroundWindow(root);
  // A top-level window needs no more than the foreground; the steps below move the focus inside
  // it.
  if (ctl == root) return true;
  // The class name the system gives its dialogs. TRUE in the message says that wParam holds a
  // control's handle and not a direction.
  if (class_of(root) == "#32770") {
    DWORD_PTR r = 0;
    return SendMessageTimeoutA(root, WM_NEXTDLGCTL, (WPARAM)ctl, TRUE, SMTO_ABORTIFHUNG, SEND_TIMEOUT_MS, &r) != 0;
  }
  DWORD mine = GetCurrentThreadId();
  DWORD theirs = GetWindowThreadProcessId(ctl, nullptr);
  // SetFocus works only on windows attached to the caller's input queue, so this thread joins the
  // target's for the one call and leaves again right after, to avoid sharing its input state any
  // longer.
  bool attached = AttachThreadInput(mine, theirs, TRUE) != 0;
  HWND got = SetFocus(ctl);
  if (attached) AttachThreadInput(mine, theirs, FALSE);
  return got != nullptr || GetFocus() == ctl;
}

int cmd_focus(const Args& a) {
  HWND top = nullptr, ctl = nullptr;
  if (int rc = need_control(a, 2, &top, &ctl)) return rc;
  return focus_control(top, ctl) ? 0 : 1;
}

int cmd_key(const Args& a) {
  HWND top = nullptr, ctl = nullptr;
  if (int rc = need_control(a, 3, &top, &ctl)) return rc;
  WORD vk = 0;
  if (!key_code(a.pos[2].c_str(), &vk)) return usage("bad key name");
  UINT scan = MapVirtualKeyA(vk, 0);
  if (a.has("--input")) {
    // Real input goes to whatever has the focus and can't be addressed to a control, so the focus
    // has to move before SendInput.
    focus_control(top, ctl);
    INPUT in[2] = {};
    in[0].type = INPUT_KEYBOARD;
    in[0].ki.wVk = vk;
    in[0].ki.wScan = (WORD)scan;
    in[1] = in[0];
    in[1].ki.dwFlags = KEYEVENTF_KEYUP;
    return SendInput(2, in, sizeof(INPUT)) == 2 ? 0 : 1;
  }
  // The low word holds a repeat count of 1 and the bits from 16 up the scan code. Enter has scan
  // code 0x1C, which gives 0x001C0001.
  LPARAM down = 1 | (LPARAM)(scan << 16);
  // Bit 30 says that the key was down before, bit 31 that it is being released: 0xC01C0001 for
  // Enter.
  LPARAM up = down | (1u << 30) | (1u << 31);
  if (!PostMessageA(ctl, WM_KEYDOWN, vk, down)) return 1;
  return PostMessageA(ctl, WM_KEYUP, vk, up) ? 0 : 1;
}

int cmd_close(const Args& a) {
  HWND top = nullptr, ctl = nullptr;
  if (int rc = need_control(a, 1, &top, &ctl)) return rc;
  // Returns as soon as the request is queued; the window may still ask a question or refuse. The
  // gone command waits for the end.
  return PostMessageA(top, WM_CLOSE, 0, 0) ? 0 : 1;
}

int cmd_gone(const Args& a) {
  HWND w = nullptr;
  // The handle is parsed without need_control, which would fail for a window that is gone already,
  // and that is success here.
  if (a.pos.size() != 1 || !parse_handle(a.pos[0].c_str(), &w)) return usage("gone: H");
  bool bad = false;
  long timeout = a.number("--timeout", 10000, &bad);
  if (bad) return usage("bad timeout");
  DWORD start = GetTickCount();
  while (IsWindow(w)) {
    if ((long)(GetTickCount() - start) >= timeout) {
      fprintf(stderr, "vesk-drive: window still there after %ld ms\n", timeout);
      return 1;
    }
    Sleep(50);
  }
  return 0;
}

int cmd_rect(const Args& a) {
  HWND top = nullptr, ctl = nullptr;
  if (a.pos.size() == 1) {
    Args b = a;
    b.pos.push_back(".");
    return cmd_rect(b);
  }
  if (int rc = need_control(a, 2, &top, &ctl)) return rc;
  RECT r = {};
  if (!GetWindowRect(ctl, &r)) return 1;
  // The foreground flag is 1 for the foreground window itself, and for H taken with id 0 when its
  // root is in front. A control named by its id prints 0 even when its window is in front.
  HWND fg = GetForegroundWindow();
  printf("%ld %ld %ld %ld foreground=%d visible=%d iconic=%d\n", r.left, r.top, r.right, r.bottom,
         fg == ctl || (fg && GetAncestor(ctl, GA_ROOT) == fg && ctl == top) ? 1 : 0, IsWindowVisible(ctl) ? 1 : 0,
         IsIconic(ctl) ? 1 : 0);
  return 0;
}

// Visible top-level windows, the bottom one first.
std::vector<HWND> visible_bottom_up() {
  std::vector<HWND> order;
  // GetTopWindow gives the top of the Z order and GW_HWNDNEXT the window below. The order can
  // change during the walk, so the bound on collected windows keeps it from going round without
  // end.
  for (HWND w = GetTopWindow(nullptr); w && order.size() < 10000; w = GetWindow(w, GW_HWNDNEXT))
    if (IsWindowVisible(w)) order.push_back(w);
  return std::vector<HWND>(order.rbegin(), order.rend());
}

// Edges that merely touch do not overlap: a rectangle that ends at 100 and one that begins at 100
// lie side by side.
bool overlaps(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// This Wine does not paint an owned window (a report, a question) where it lies
// over another of the program's windows: it stays a black box on the screen,
// although it works. Such a window is moved to the first place on the screen,
// scanning from its own position on, where it covers no other visible window;
// there Wine paints it. Windows that cover nothing stay where they are.
void step_out_of_covering_windows(const std::vector<HWND>& windows) {
  const int screen_width = GetSystemMetrics(SM_CXSCREEN);
  const int screen_height = GetSystemMetrics(SM_CYSCREEN);
  // Runs parallel to `windows`: rects[i] is the place of windows[i] and must follow when that
  // window moves.
  std::vector<RECT> rects;
  for (HWND w : windows) {
    RECT r = {};
    GetWindowRect(w, &r);
    rects.push_back(r);
  }
  auto covers_another = [&](size_t self, const RECT& r) {
    for (size_t j = 0; j < windows.size(); j++) {
      const RECT& other = rects[j];
      // A window at least as wide as the screen is not counted, or no free place could exist
      // beside it.
      if (j == self || other.right - other.left >= screen_width) continue;  // a desktop or shell window
      if (overlaps(r, other)) return true;
    }
    return false;
  };
  const int step = 16;
  for (size_t i = 0; i < windows.size(); i++) {
    // Windows without an owner are never moved, though they count as obstacles for the owned ones.
    if (!GetWindow(windows[i], GW_OWNER) || !covers_another(i, rects[i])) continue;
    const int width = rects[i].right - rects[i].left, height = rects[i].bottom - rects[i].top;
    // Scans rows from the top left corner of the screen, in steps of 16 pixels, and takes the
    // first free spot. On a screen 1280 wide, a window 300 wide is tried at x = 0 to 976. A window
    // that fits nowhere stays where it is.
    for (int y = 0; y + height <= screen_height; y += step) {
      bool placed = false;
      for (int x = 0; x + width <= screen_width; x += step) {
        RECT spot = {x, y, x + width, y + height};
        if (covers_another(i, spot)) continue;
        SetWindowPos(windows[i], nullptr, x, y, 0, 0, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSIZE);
        // Recorded at once, so that the windows still to come are checked against the new place
        // and don't land on it.
        rects[i] = spot;
        placed = true;
        break;
      }
      if (placed) break;
    }
  }
}

// Waits until the windows (every visible top-level one, or the ones named) have
// served their queues and painted what is due, so that a screenshot shows them
// drawn. They are taken from the bottom up, so the top ones paint last.
int cmd_settle(const Args& a) {
  std::vector<HWND> windows;
  for (const std::string& p : a.pos) {
    HWND w = nullptr;
    if (!parse_handle(p.c_str(), &w)) return usage("settle: bad window handle");
    windows.push_back(w);
  }
  // Windows are moved apart only when none is named; named ones are painted where they lie, in the
  // order given.
  if (windows.empty()) {
    windows = visible_bottom_up();
    step_out_of_covering_windows(windows);
  }
  int rc = 0;
  for (HWND w : windows) {
    DWORD_PTR r = 0;
    // A window whose thread does not answer is not repainted (that would block).
    if (!IsWindow(w) || !SendMessageTimeoutA(w, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, SEND_TIMEOUT_MS, &r)) {
      // The remaining windows are still served; the status tells at the end that at least one was
      // not.
      rc = 1;
      continue;
    }
    // Nothing is invalidated here, so only areas already waiting to be painted are drawn, child
    // windows included.
    RedrawWindow(w, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    // The repaint happened in the window's thread: wait until it has served us again.
    SendMessageTimeoutA(w, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, SEND_TIMEOUT_MS, &r);
  }
  return rc;
}

// Moves (and with a size, resizes) a window without activating it.
int cmd_move(const Args& a) {
  HWND w = nullptr;
  long x = 0, y = 0, cx = 0, cy = 0;
  // Three or five arguments: a width without a height is refused.
  if ((a.pos.size() != 3 && a.pos.size() != 5) || !parse_handle(a.pos[0].c_str(), &w) ||
      !parse_long(a.pos[1].c_str(), &x) || !parse_long(a.pos[2].c_str(), &y))
    return usage("move: H X Y [WIDTH HEIGHT]");
  bool sized = a.pos.size() == 5;
  if (sized && (!parse_long(a.pos[3].c_str(), &cx) || !parse_long(a.pos[4].c_str(), &cy))) return usage("bad size");
  if (!IsWindow(w)) return 1;
  // SWP_NOSIZE makes the call ignore cx and cy; without it a plain move would shrink the window to
  // their initial 0.
  UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | (sized ? 0 : SWP_NOSIZE);
  return SetWindowPos(w, nullptr, (int)x, (int)y, (int)cx, (int)cy, flags) ? 0 : 1;
}

int cmd_foreground(const Args& a) {
  if (!a.pos.empty()) return usage("foreground takes no arguments");
  HWND fg = GetForegroundWindow();
  // There can be no foreground window for a moment, for example while activation passes from one
  // to another; that gives status 1 and no output.
  if (!fg) return 1;
  char caption[1024] = "";
  GetWindowTextA(fg, caption, sizeof caption);
  printf("%lu\t%s\t%s\n", (unsigned long)(ULONG_PTR)fg, class_of(fg).c_str(), one_line(caption).c_str());
  return 0;
}

// The window with the keyboard focus in the foreground window's thread.
int cmd_focused(const Args& a) {
  if (!a.pos.empty()) return usage("focused takes no arguments");
  HWND fg = GetForegroundWindow();
  if (!fg) return 1;
  GUITHREADINFO gui = {};
  // The call fails unless the structure states its own size.
  gui.cbSize = sizeof gui;
  // Reads the other thread's focus without joining its input queue; GetFocus would see the focus
  // of this thread alone.
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(fg, nullptr), &gui) || !gui.hwndFocus) return 1;
  printf("%lu\t%d\t%s\n", (unsigned long)(ULONG_PTR)gui.hwndFocus, GetDlgCtrlID(gui.hwndFocus),
         class_of(gui.hwndFocus).c_str());
  return 0;
}

// The drop lives in the target's memory, as a drag from the shell's would;
// the target frees it when it finishes the drop, so it is not freed here.
int cmd_drop(const Args& a) {
  HWND top = nullptr, ctl = nullptr;
  if (a.pos.size() < 3) return usage("drop: H ID PATH...");
  if (int rc = need_control(a, 3, &top, &ctl)) return rc;
  // Builds the header followed by the paths, each ended by a zero, and one more zero for the end
  // of the list: two paths a and b give the header, then a, 0, b, 0, 0.
  std::string block(sizeof(DROPFILES), '\0');
  DROPFILES header = {};
  // Offset of the first path from the start of the block, directly behind the header.
  header.pFiles = sizeof(DROPFILES);
  // Says that the paths are in the ANSI code page, as they arrived on the command line.
  header.fWide = FALSE;
  memcpy(&block[0], &header, sizeof header);
  for (size_t i = 2; i < a.pos.size(); ++i) {
    block += a.pos[i];
    block += '\0';
  }
  block += '\0';
  DWORD pid = 0;
  GetWindowThreadProcessId(ctl, &pid);
  HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, pid);
  if (!process) return 1;
  void* remote = VirtualAllocEx(process, nullptr, block.size(), MEM_COMMIT, PAGE_READWRITE);
  SIZE_T done = 0;
  const bool ok = remote && WriteProcessMemory(process, remote, block.data(), block.size(), &done) &&
                  PostMessageA(ctl, WM_DROPFILES, (WPARAM)remote, 0);
  // Closing the handle leaves the allocated block in place, which the target still has to read
  // when it gets to the posted message.
  CloseHandle(process);
  return ok ? 0 : 1;
}

// Ties a command's name to its handler; what `run` returns becomes the exit status.
struct Command {
  const char* name;
  int (*run)(const Args&);
};

// Names are compared exactly, with their case. A new command needs its line here to be callable,
// and one in USAGE to be listed in the help.
const Command COMMANDS[] = {
    {"find", cmd_find},       {"list", cmd_list},         {"children", cmd_children},
    {"click", cmd_click},     {"check", cmd_check},       {"checked", cmd_checked},
    {"settext", cmd_settext}, {"settextu", cmd_settextu}, {"gettext", cmd_gettext},
    {"items", cmd_items},     {"lines", cmd_lines},       {"type", cmd_type},
    {"command", cmd_command}, {"send", cmd_send},         {"post", cmd_post},
    {"key", cmd_key},         {"focus", cmd_focus},       {"close", cmd_close},
    {"gone", cmd_gone},       {"rect", cmd_rect},         {"foreground", cmd_foreground},
    {"enabled", cmd_enabled}, {"focused", cmd_focused},   {"move", cmd_move},
    {"settle", cmd_settle},   {"drop", cmd_drop},
};

}  // namespace

int main(int argc, char** argv) {
  // Exact bytes on stdout: texts may hold line breaks of their own.
  _setmode(_fileno(stdout), _O_BINARY);
  // Output is held back until 64 KiB are full or the command ends, so on a shared terminal
  // diagnostics on stderr may appear before results printed earlier.
  setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
  if (argc < 2) return usage(nullptr);
  Args a;
  // The arguments are split before the command is looked up, so an option without its value is
  // reported even when the command is unknown.
  if (!split_args(argc, argv, &a)) return usage("option without value");
  for (const Command& c : COMMANDS)
    if (!strcmp(argv[1], c.name)) {
      int rc = c.run(a);
      fflush(stdout);
      return rc;
    }
  return usage("unknown command");
}

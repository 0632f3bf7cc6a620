// The ten pages of the Setup dialog: moving values in and out of their
// controls, and what their buttons, boxes and spins do at once.
#include <windows.h>

#include <commctrl.h>
#include <commdlg.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/editor.h"
#include "core/settings.h"
#include "core/ui_port.h"
#include "core/ui_win.h"
#include "log/log.h"
#include "notes/messages.h"
#include "ui/setup_ids.h"
#include "ui/setup_rules.h"
#include "ui/setup_win.h"

namespace {

// The help topic shown when lock_clicked unlocks the fields.
constexpr int LOCK_HELP_ID = 12346;
constexpr const char* DYNDNS_SERVICE_PAGE = "http://www.example.net/";

// A spin and the edit field it moves. The range is used twice: setup_pages_prepare gives it to the
// spin, and spin_clicked applies it to the field's number.
struct Spin {
  int spin;
  int field;
  int min, max, step;
  SetupPage page;
};
const Spin SPINS[] = {
    {IDC_CLIENT_TIMEOUT_SPIN, IDC_CLIENT_TIMEOUT, SETUP_SECONDS_MIN, SETUP_SECONDS_MAX, SETUP_SECONDS_STEP,
     PAGE_CLIENT},
    {IDC_SERVER_TIMEOUT_SPIN, IDC_SERVER_TIMEOUT, SETUP_SECONDS_MIN, SETUP_SECONDS_MAX, SETUP_SECONDS_STEP,
     PAGE_SERVER},
    {IDC_FILE_TIMEOUT_SPIN, IDC_FILE_TIMEOUT, SETUP_SECONDS_MIN, SETUP_SECONDS_MAX, SETUP_SECONDS_STEP, PAGE_FILES},
    {IDC_FILE_BUF_SPIN, IDC_FILE_BUF, SETUP_BUFFER_MIN, SETUP_BUFFER_MAX, SETUP_BUFFER_STEP, PAGE_FILES},
    {IDC_LOG_LINES_SPIN, IDC_LOG_LINES, SETUP_LINES_MIN, SETUP_LINES_MAX, 1, PAGE_LOGS},
};

// A file picker of a page: the field it fills and how it asks.
struct Picker {
  int button;
  int field;
  // The literals end in a written \0, and the compiler's own NUL after it forms the empty text
  // that closes the list. Dropping the written one would let the dialog read past the end.
  const char* filter;  // pairs of NUL-ended texts, ending with an empty one
  const char* title;
  DWORD flags;
};
constexpr DWORD MUST_EXIST = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
// The "Save ... To" rows ask before naming a file that exists; the "Select" rows accept only one
// that does. Each button must be on the same page as its field, because both are looked up in one
// window.
const Picker PICKERS[] = {
    {IDC_ADDR_FILE_PICK, IDC_ADDR_FILE, "*.vea\0*.vea\0", "Save Address Book To:", OFN_OVERWRITEPROMPT},
    {IDC_HTTP_FILE_PICK, IDC_HTTP_FILE, "WebPage Files(htm,html,txt,text)\0*.htm;*.html;*.txt;*.text\0",
     "Select your Web page:", MUST_EXIST},
    {IDC_HTTP_PIC_PICK, IDC_HTTP_PIC,
     "Image Files (gif,jpg,jpeg,jpe,jfif,pjp,pjpeg)\0*.gif;*.jpg;*.jpe;*.jpeg;*.jfif;*.pjp;*.pjpeg\0",
     "Select your Web image:", MUST_EXIST},
    {IDC_HTTP_ZIP_PICK, IDC_HTTP_ZIP, "Binary Files(exe,gtar,gz,tar,zip)\0*.exe;*.gtar;*.gz;*.tar;*.z;*.zip\0",
     "Select your Zip file:", MUST_EXIST},
    {IDC_LOG_FILE_PICK, IDC_LOG_FILE, "Text Files(txt,text)\0*.txt;*.text\0", "Save Logs To:", OFN_OVERWRITEPROMPT},
    {IDC_NOTE_FILE_PICK, IDC_NOTE_FILE, "*.vep\0*.vep\0", "Save PopNotes To:", OFN_OVERWRITEPROMPT},
    {IDC_MESG_FILE_PICK, IDC_MESG_FILE, "*.vem\0*.vem\0", "Save Messages To:", OFN_OVERWRITEPROMPT},
    {IDC_SIGN_FILE_PICK, IDC_SIGN_FILE, "Text Files(txt,text)\0*.txt;*.text\0",
     "Select your Signature file:", MUST_EXIST},
};

// Includes the folder button, which has no row in PICKERS because pick_folder handles it.
const int DOT_BUTTONS[] = {IDC_ADDR_FILE_PICK, IDC_FILE_DIR_PICK,  IDC_HTTP_FILE_PICK,
                           IDC_HTTP_PIC_PICK,  IDC_HTTP_ZIP_PICK,  IDC_LOG_FILE_PICK,
                           IDC_NOTE_FILE_PICK, IDC_MESG_FILE_PICK, IDC_SIGN_FILE_PICK};
const int LOCKED_FIELDS[] = {IDC_DYNA_SERV, IDC_DYNA_URL, IDC_DYNA_DOMN};
const int REPLY_BOXES[] = {IDC_REPLY1_DEFAULT, IDC_REPLY2_DEFAULT, IDC_REPLY3_DEFAULT};

// Valid only once the page's handle has been put into setup_window.pages.
HWND page(SetupPage p) { return setup_window.pages[p]; }

std::string field_text(HWND window, int id) {
  HWND control = GetDlgItem(window, id);
  int length = control ? GetWindowTextLengthA(control) : 0;
  // The length leaves out the NUL, so the buffer is made larger and filled with zeros. A missing
  // control thus gives an empty text.
  std::vector<char> buffer(static_cast<size_t>(length) + 2, '\0');
  if (control) GetWindowTextA(control, buffer.data(), length + 1);
  return buffer.data();
}

void set_check(HWND window, int id, int state) {
  SendDlgItemMessageA(window, id, BM_SETCHECK, static_cast<WPARAM>(state), 0);
}

// Returns 0, 1 or 2 (BST_INDETERMINATE); the third state is what IDC_DYNA_ENAB needs for a
// DynaEnab of 2.
int get_check(HWND window, int id) { return static_cast<int>(SendDlgItemMessageA(window, id, BM_GETCHECK, 0, 0)); }

void enable(HWND window, int id, bool on) { EnableWindow(GetDlgItem(window, id), on ? TRUE : FALSE); }

// Works from the boxes as they stand on the page, not from ServerHttp, so the controls follow a
// click before it is applied.
void http_rules() {
  HWND http = page(PAGE_HTTP);
  HttpEnabling e = setup_http_enabling(get_check(http, IDC_HTTP_ACCEPT) == BST_CHECKED,
                                       get_check(http, IDC_HTTP_REDIRECT) == BST_CHECKED);
  enable(http, IDC_HTTP_LOG_HEADERS, e.log_headers);
  enable(http, IDC_HTTP_REDIRECT, e.redirect_box);
  enable(http, IDC_HTTP_URL, e.redirect_url);
  const int files[] = {IDC_HTTP_FILE,     IDC_HTTP_FILE_PICK, IDC_HTTP_PIC,
                       IDC_HTTP_PIC_PICK, IDC_HTTP_ZIP,       IDC_HTTP_ZIP_PICK};
  for (int id : files) enable(http, id, e.files);
}

void dyndns_text() {
  HWND dyndns = page(PAGE_DYNDNS);
  SetDlgItemTextA(dyndns, IDC_DYNA_ENAB, setup_dyndns_text(get_check(dyndns, IDC_DYNA_ENAB)));
}

// IDC_HTTP_HITS is a button whose caption shows the count and whose click resets it.
void hitcount_text() {
  char label[64];
  setup_hitcount_label(HttpHits, label, sizeof label);
  SetDlgItemTextA(page(PAGE_HTTP), IDC_HTTP_HITS, label);
}

// The two "Accept WWW HTTP" boxes are one setting: a click on either sets the other.
void accept_www_clicked(HWND from) {
  int state = get_check(from, IDC_HTTP_ACCEPT);
  HWND other = from == page(PAGE_HTTP) ? page(PAGE_SERVER) : page(PAGE_HTTP);
  // BM_SETCHECK sends no BN_CLICKED, so the two boxes cannot set each other off in turn. The copy
  // is needed because setup_pages_read keeps both under one id, and the Server page, read last,
  // would win.
  set_check(other, IDC_HTTP_ACCEPT, state);
  http_rules();
}

void reply_box_clicked(HWND replies, int box) {
  // Unchecking a box leaves the others alone, so all three may end up clear, unlike with radio
  // buttons.
  if (get_check(replies, box) != BST_CHECKED) return;
  for (int other : REPLY_BOXES)
    if (other != box) set_check(replies, other, BST_UNCHECKED);
}

void lock_clicked(HWND dyndns) {
  // The read-only style of the first field stands for all three, which are always switched
  // together here. No other record of the lock is kept.
  bool locked = (GetWindowLongA(GetDlgItem(dyndns, IDC_DYNA_SERV), GWL_STYLE) & ES_READONLY) != 0;
  for (int id : LOCKED_FIELDS) SendDlgItemMessageA(dyndns, id, EM_SETREADONLY, locked ? FALSE : TRUE, 0);
  if (locked) {
    MessageBeep(MB_ICONHAND);
    help_at(setup_window.dialog, LOCK_HELP_ID, 0);
  } else {
    MessageBeep(MB_ICONASTERISK);
  }
}

// Takes effect at once, without waiting for Apply. hits_reset records that the settings need
// saving even if no control was changed.
void reset_hitcount() {
  HttpHits = 0;
  HttpCache = 0;
  hitcount_text();
  setup_window.hits_reset = true;
  setup_mark_changed();
}

void run_picker(HWND window, const Picker& p) {
  // Starts from what the field shows now, which may not have been applied yet.
  std::string current = field_text(window, p.field);
  save_file_dialog(window, p.field, current.c_str(), nullptr, 0, p.filter, p.title, p.flags);
}

void pick_folder(HWND files) {
  char folder[MAX_PATH + 2];
  // On failure or cancel the field keeps its text. On success the new text raises EN_CHANGE, and
  // that marks the dialog as changed.
  if (browse_folder(files, "Store incoming files under:", folder, sizeof folder))
    SetDlgItemTextA(files, IDC_FILE_DIR, folder);
}

// The editor buttons open the file the field names now, applied or not.
void edit_file(HWND window, int field) {
  std::string file = field_text(window, field);
  edit_external(setup_window.dialog, file.c_str());
}

void edit_log_file(HWND logs) {
  edit_file(logs, IDC_LOG_FILE);
  // Runs after edit_external returns, so that what was edited is read again.
  messages_load();
  log_reload();  // the Log window shows the file as edited
}

// The buffer size is brought into its range when the field loses the focus.
void buffer_left(HWND files) {
  int value;
  // The wide range lets through numbers that are merely too small or too large, to be clamped
  // below. Anything else stays as typed, for Apply to refuse.
  if (!setup_parse_number(field_text(files, IDC_FILE_BUF).c_str(), 0, 0x7fffffff, &value)) return;
  int clamped = setup_buffer_clamp(value);
  // Written only when it differs, because setting the text raises EN_CHANGE and would mark a
  // change where there was none.
  if (clamped != value) SetDlgItemInt(files, IDC_FILE_BUF, static_cast<UINT>(clamped), FALSE);
}

// Returns false for an id that is not one of the buttons, and page_command then treats the click
// as one on a check box. A new button therefore has to be added here, or pressing it counts as a
// change.
bool button_clicked(HWND window, int id) {
  for (const Picker& p : PICKERS) {
    if (p.button == id) {
      run_picker(window, p);
      return true;
    }
  }
  switch (id) {
    case IDC_FILE_DIR_PICK:
      pick_folder(window);
      return true;
    case IDC_HTTP_HITS:
      reset_hitcount();
      return true;
    case IDC_HTTP_EDIT:
      edit_file(window, IDC_HTTP_FILE);
      return true;
    case IDC_LOG_EDIT:
      edit_log_file(window);
      return true;
    case IDC_SIGN_EDIT:
      edit_file(window, IDC_SIGN_FILE);
      return true;
    case IDC_DYNA_WEB:
      shell_open(setup_window.dialog, DYNDNS_SERVICE_PAGE);
      return true;
    case IDC_DYNA_LOCK:
      lock_clicked(window);
      return true;
    default:
      return false;
  }
}

// A click on a check box: its own rules, then it counts as a change.
void box_clicked(HWND window, int id) {
  switch (id) {
    case IDC_HTTP_ACCEPT:
      accept_www_clicked(window);
      break;
    case IDC_HTTP_REDIRECT:
      http_rules();
      break;
    case IDC_DYNA_ENAB:
      dyndns_text();
      break;
    case IDC_REPLY1_DEFAULT:
    case IDC_REPLY2_DEFAULT:
    case IDC_REPLY3_DEFAULT:
      reply_box_clicked(window, id);
      break;
    default:
      break;
  }
  setup_mark_changed();
}

void page_command(HWND window, int id, int code) {
  if (code == CBN_SELCHANGE && setup_choice_field(id)) {
    setup_mark_changed();
    return;
  }
  if (code == EN_CHANGE) {
    setup_mark_changed();
    return;
  }
  if (code == EN_KILLFOCUS && id == IDC_FILE_BUF) {
    buffer_left(window);
    return;
  }
  if (code != BN_CLICKED) return;  // STN_CLICKED of the lock icon is 0 too
  if (!button_clicked(window, id)) box_clicked(window, id);
}

// A spin click moves its field by the page's rules; the spin itself keeps no value.
bool spin_clicked(HWND window, const NMUPDOWN* change) {
  for (const Spin& s : SPINS) {
    if (static_cast<int>(change->hdr.idFrom) != s.spin) continue;
    // The number is taken from the field each time, so a click goes on from whatever was typed
    // there.
    int value = setup_spin_value(field_text(window, s.field).c_str(), s.min);
    // The buffer size moves by a rule of its own; the other fields move by the fixed step of their
    // row.
    int next = s.field == IDC_FILE_BUF ? setup_buffer_step(value, change->iDelta)
                                       : setup_spin_step(value, change->iDelta, s.step, s.min, s.max);
    SetDlgItemInt(window, s.field, static_cast<UINT>(next), FALSE);
    return true;
  }
  return false;
}

INT_PTR CALLBACK page_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG:
      window_set_state(window, &SETUP_PAGES[lparam]);
      return FALSE;
    case WM_COMMAND: {
      // Only the page on show has its events handled (and none while filling).
      const SetupPageInfo* own = window_state<const SetupPageInfo>(window);
      if (!own || own - SETUP_PAGES != setup_window.shown || setup_window.filling) return FALSE;
      page_command(window, LOWORD(wparam), HIWORD(wparam));
      return TRUE;
    }
    case WM_NOTIFY: {
      const NMHDR* header = reinterpret_cast<const NMHDR*>(lparam);
      if (header->code != static_cast<UINT>(UDN_DELTAPOS)) return FALSE;
      spin_clicked(window, reinterpret_cast<const NMUPDOWN*>(lparam));
      SetWindowLongPtrA(window, DWLP_MSGRESULT, TRUE);  // the spin's own position stays put
      return TRUE;
    }
    default:
      return FALSE;
  }
}

}  // namespace

// Returns null when the page cannot be created. The handle is not stored here: the caller has to
// put it into setup_window.pages at the same index, where page() looks for it.
HWND setup_page_create(HWND dialog, int index) {
  HWND p = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(SETUP_PAGES[index].dialog), dialog, page_proc,
                              static_cast<LPARAM>(index));
  // The page answers to its template's number, so that it can be found among the dialog's children.
  if (p) SetWindowLongPtrA(p, GWLP_ID, SETUP_PAGES[index].dialog);
  return p;
}

void setup_pages_fill(const SetupValues& values) {
  for (int i = 0; i < SETUP_FIELD_COUNT; ++i) {
    const SetupField& f = SETUP_FIELDS[i];
    HWND window = page(f.page);
    if (setup_field_is_text(f)) {
      auto it = values.texts.find(f.control);
      set_limited_text(window, f.control, setup_field_limit(f), it == values.texts.end() ? "" : it->second.c_str());
    } else if (f.kind == SetupKind::choice) {
      auto it = values.checks.find(f.control);
      SendDlgItemMessageA(window, f.control, CB_SETCURSEL, it == values.checks.end() ? 0 : it->second, 0);
    } else {
      auto it = values.checks.find(f.control);
      set_check(window, f.control, it == values.checks.end() ? 0 : it->second);
    }
  }
  dyndns_text();
  http_rules();
}

void setup_pages_read(SetupValues* values) {
  values->texts.clear();
  values->checks.clear();
  for (int i = 0; i < SETUP_FIELD_COUNT; ++i) {
    const SetupField& f = SETUP_FIELDS[i];
    HWND window = page(f.page);
    if (setup_field_is_text(f)) {
      values->texts[f.control] = field_text(window, f.control);
    } else if (f.kind == SetupKind::choice) {
      values->checks[f.control] = static_cast<int>(SendDlgItemMessageA(window, f.control, CB_GETCURSEL, 0, 0));
    } else {
      values->checks[f.control] = get_check(window, f.control);
    }
  }
}

void setup_pages_prepare() {
  HICON dots = static_cast<HICON>(
      LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(SETUP_ICON_DOTS), IMAGE_ICON, 16, 16, LR_SHARED));
  for (int p = 0; p < SETUP_PAGE_COUNT; ++p)
    for (int id : DOT_BUTTONS)
      if (HWND button = GetDlgItem(page(static_cast<SetupPage>(p)), id))
        SendMessageA(button, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(dots));
  for (const Spin& s : SPINS) SendDlgItemMessageA(page(s.page), s.spin, UDM_SETRANGE32, s.min, s.max);
  for (int i = 0; i < SETUP_FIELD_COUNT; ++i) {
    const SetupField& f = SETUP_FIELDS[i];
    if (f.kind != SetupKind::choice) continue;
    for (const char* const* item = f.items; *item; ++item)
      SendDlgItemMessageA(page(f.page), f.control, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(*item));
  }
  hitcount_text();
}

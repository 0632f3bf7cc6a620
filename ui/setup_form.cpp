#include "ui/setup_form.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/globals.h"
#include "core/settings.h"
#include "core/settings_keys.h"
#include "mail/mail_debug.h"
#include "platform/fingerprint.h"
#include "ui/setup_ids.h"
#include "ui/setup_rules.h"

const SetupPageInfo SETUP_PAGES[SETUP_PAGE_COUNT] = {
    {"Alerts", IDD_SETUP_ALERTS}, {"Client", IDD_SETUP_CLIENT},     {"DynDNS", IDD_SETUP_DYNDNS},
    {"Email", IDD_SETUP_EMAIL},   {"Files", IDD_SETUP_FILES},       {"HTTP", IDD_SETUP_HTTP},
    {"Logs ", IDD_SETUP_LOGS},    {"Messages", IDD_SETUP_MESSAGES}, {"Replies", IDD_SETUP_REPLIES},
    {"Server", IDD_SETUP_SERVER},
};

#define FLAG(page, id, setting) \
  { page, id, SetupKind::flag, &setting, 0, nullptr, 0, false, 0, 0, nullptr, nullptr }
#define BIT(page, id, setting, mask) \
  { page, id, SetupKind::bit, &setting, mask, nullptr, 0, false, 0, 0, nullptr, nullptr }
#define TEXT(page, id, setting) \
  { page, id, SetupKind::text, nullptr, 0, setting, settings_limit(setting), false, 0, 0, nullptr, nullptr }
#define SECRET(page, id, setting) \
  { page, id, SetupKind::text, nullptr, 0, setting, settings_limit(setting), true, 0, 0, nullptr, nullptr }
#define NUMBER(page, id, setting, min, max, name) \
  { page, id, SetupKind::number, &setting, 0, nullptr, 0, false, min, max, name, nullptr }
#define CHOICE(page, id, setting, items) \
  { page, id, SetupKind::choice, &setting, 0, nullptr, 0, false, 0, item_count(items) - 1, nullptr, items }
#define OTHER(page, id, limit) \
  { page, id, SetupKind::other, nullptr, 0, nullptr, limit, false, 0, 0, nullptr, nullptr }

namespace {

// The items of the drop-down lists, in the order of the settings' values.
const char* const SMTP_SECURITY[] = {"none", "STARTTLS", "TLS from the start (port 465)", nullptr};
const char* const POP3_SECURITY[] = {"none", "STLS", "TLS from the start (port 995)", nullptr};
const char* const DYNA_PROTOCOLS[] = {"Classic (URL path)", "Common (/nic/update)", nullptr};
const char* const DYNA_SECURITY[] = {"none (HTTP)", "HTTPS", nullptr};

constexpr int item_count(const char* const* items) {
  int n = 0;
  while (items[n]) ++n;
  return n;
}

}  // namespace

const SetupField SETUP_FIELDS[] = {
    FLAG(PAGE_ALERTS, IDC_CLIENT_RING, ClientRing),
    FLAG(PAGE_ALERTS, IDC_CLIENT_POPUP, ClientPopup),
    FLAG(PAGE_ALERTS, IDC_CLIENT_FLASH, ClientFlash),
    FLAG(PAGE_ALERTS, IDC_SERVER_RING, ServerRing),
    FLAG(PAGE_ALERTS, IDC_SERVER_POPUP, ServerPopup),
    FLAG(PAGE_ALERTS, IDC_SERVER_FLASH, ServerFlash),
    FLAG(PAGE_ALERTS, IDC_MESG_RING, MesgRing),
    FLAG(PAGE_ALERTS, IDC_MESG_POPUP, MesgPopup),
    FLAG(PAGE_ALERTS, IDC_MESG_FLASH, MesgFlash),
    FLAG(PAGE_ALERTS, IDC_FILE_RING, FileRing),
    FLAG(PAGE_ALERTS, IDC_FILE_POPUP, FilePopup),
    FLAG(PAGE_ALERTS, IDC_FILE_FLASH, FileFlash),
    FLAG(PAGE_ALERTS, IDC_BLINK_ICON, BlinkIcon),

    FLAG(PAGE_CLIENT, IDC_CLIENT_SHOW_USER, ClientShowUser),
    FLAG(PAGE_CLIENT, IDC_CLIENT_NO_DELAY, ClientNoDelay),
    FLAG(PAGE_CLIENT, IDC_CLIENT_VERIFY, ClientVerify),
    FLAG(PAGE_CLIENT, IDC_CLIENT_SHOW_OK, ClientShowOK),
    BIT(PAGE_CLIENT, IDC_WRAP_YOURS, ClientWrap, 1),
    BIT(PAGE_CLIENT, IDC_WRAP_PARTNERS, ClientWrap, 2),
    BIT(PAGE_CLIENT, IDC_WRAP_NOTES, ClientWrap, 4),
    TEXT(PAGE_CLIENT, IDC_ADDR_FILE, AddrFil),
    NUMBER(PAGE_CLIENT, IDC_CLIENT_TIMEOUT, ClientTimeout, SETUP_SECONDS_MIN, SETUP_SECONDS_MAX, "Disconnect after"),

    OTHER(PAGE_DYNDNS, IDC_DYNA_SERV, settings_limit(DynaServ)),
    OTHER(PAGE_DYNDNS, IDC_DYNA_URL, settings_limit(DynaUrl)),
    OTHER(PAGE_DYNDNS, IDC_DYNA_ENAB, 0),
    TEXT(PAGE_DYNDNS, IDC_DYNA_SITE, DynaSite),
    OTHER(PAGE_DYNDNS, IDC_DYNA_DOMN, settings_limit(DynaDomn)),
    TEXT(PAGE_DYNDNS, IDC_DYNA_USER, DynaUser),
    SECRET(PAGE_DYNDNS, IDC_DYNA_PASS, DynaPass),
    CHOICE(PAGE_DYNDNS, IDC_DYNA_PROTO, DynaProto, DYNA_PROTOCOLS),
    TEXT(PAGE_DYNDNS, IDC_DYNA_NIC, DynaNic),
    CHOICE(PAGE_DYNDNS, IDC_DYNA_SECURE, DynaSecure, DYNA_SECURITY),
    TEXT(PAGE_DYNDNS, IDC_DYNA_HOST, DynaHost),
    TEXT(PAGE_DYNDNS, IDC_DYNA_CHECK, DynaCheck),

    OTHER(PAGE_EMAIL, IDC_EMAIL_NAME, SETUP_EMAIL_PART),
    OTHER(PAGE_EMAIL, IDC_EMAIL_ADDRESS, SETUP_EMAIL_PART),
    TEXT(PAGE_EMAIL, IDC_SMTP_SERVER, SmtpServer),
    CHOICE(PAGE_EMAIL, IDC_SMTP_SECURE, SmtpSecure, SMTP_SECURITY),
    TEXT(PAGE_EMAIL, IDC_SMTP_USER, SmtpUsrNam),
    SECRET(PAGE_EMAIL, IDC_SMTP_PASS, SmtpPasswd),
    TEXT(PAGE_EMAIL, IDC_POP3_SERVER, Pop3Server),
    CHOICE(PAGE_EMAIL, IDC_POP3_SECURE, Pop3Secure, POP3_SECURITY),
    TEXT(PAGE_EMAIL, IDC_POP3_USER, Pop3UsrNam),
    SECRET(PAGE_EMAIL, IDC_POP3_PASS, Pop3Passwd),
    TEXT(PAGE_EMAIL, IDC_MAIL_PIN, MailPin),
    BIT(PAGE_EMAIL, IDC_MAIL_SHOW_ADDRESS, MailOpts, 0x20),
    OTHER(PAGE_EMAIL, IDC_MAIL_DEBUG, 0),

    FLAG(PAGE_FILES, IDC_FILE_SHOW_USER, FileShowUser),
    FLAG(PAGE_FILES, IDC_AUTO_LIST, AutoList),
    FLAG(PAGE_FILES, IDC_AUTO_SEND, AutoSend),
    FLAG(PAGE_FILES, IDC_FILE_MINIMIZE, FileMinimize),
    FLAG(PAGE_FILES, IDC_FILE_AUTO_CLOSE, FileAutoClose),
    OTHER(PAGE_FILES, IDC_FILE_DIR, settings_limit(FileDir)),
    NUMBER(PAGE_FILES, IDC_FILE_BUF, FileBufSize, SETUP_BUFFER_MIN, SETUP_BUFFER_MAX, "File Transfer Buffer size"),
    NUMBER(PAGE_FILES, IDC_FILE_TIMEOUT, FileTimeout, SETUP_SECONDS_MIN, SETUP_SECONDS_MAX, "Disconnect after"),

    BIT(PAGE_HTTP, IDC_HTTP_LOG_HEADERS, LogLevel, 64),
    BIT(PAGE_HTTP, IDC_HTTP_ACCEPT, ServerHttp, 1),
    TEXT(PAGE_HTTP, IDC_HTTP_URL, HttpUrl),
    BIT(PAGE_HTTP, IDC_HTTP_REDIRECT, ServerHttp, 8),
    TEXT(PAGE_HTTP, IDC_HTTP_FILE, HttpFil),
    TEXT(PAGE_HTTP, IDC_HTTP_PIC, HttpPic),
    TEXT(PAGE_HTTP, IDC_HTTP_ZIP, HttpZip),
    NUMBER(PAGE_HTTP, IDC_HTTP_PORT, HttpPort, SETUP_PORT_MIN, SETUP_PORT_MAX, "Web server port"),

    BIT(PAGE_LOGS, IDC_LOG_CALLS, LogLevel, 1),
    BIT(PAGE_LOGS, IDC_LOG_MESSAGES, LogLevel, 2),
    BIT(PAGE_LOGS, IDC_LOG_CHAT, LogLevel, 4),
    BIT(PAGE_LOGS, IDC_LOG_FILES, LogLevel, 8),
    BIT(PAGE_LOGS, IDC_LOG_NOTES, LogLevel, 16),
    BIT(PAGE_LOGS, IDC_LOG_HTTP, LogLevel, 32),
    TEXT(PAGE_LOGS, IDC_LOG_FILE, LogsFil),
    NUMBER(PAGE_LOGS, IDC_LOG_LINES, LogLines, SETUP_LINES_MIN, SETUP_LINES_MAX, "Limit log display to"),

    BIT(PAGE_MESSAGES, IDC_NOTE_INDENT, ClientWrap, 8),
    TEXT(PAGE_MESSAGES, IDC_NOTE_FILE, NoteFil),
    TEXT(PAGE_MESSAGES, IDC_MESG_FILE, MesgFil),

    TEXT(PAGE_REPLIES, IDC_MESSAGE, Message),
    TEXT(PAGE_REPLIES, IDC_REPLY1, Reply1),
    TEXT(PAGE_REPLIES, IDC_REPLY2, Reply2),
    TEXT(PAGE_REPLIES, IDC_REPLY3, Reply3),
    OTHER(PAGE_REPLIES, IDC_REPLY1_DEFAULT, 0),
    OTHER(PAGE_REPLIES, IDC_REPLY2_DEFAULT, 0),
    OTHER(PAGE_REPLIES, IDC_REPLY3_DEFAULT, 0),
    TEXT(PAGE_REPLIES, IDC_SIGN_FILE, SignFil),
    BIT(PAGE_REPLIES, IDC_SIGN_NOTES, SignOpts, 1),
    BIT(PAGE_REPLIES, IDC_SIGN_MESGS, SignOpts, 2),
    BIT(PAGE_REPLIES, IDC_SIGN_EMAIL, SignOpts, 4),

    FLAG(PAGE_SERVER, IDC_SERVER_SHOW_USER, ServerShowUser),
    BIT(PAGE_SERVER, IDC_HTTP_ACCEPT, ServerHttp, 1),
    FLAG(PAGE_SERVER, IDC_SERVER_MESSAGE, ServerMessage),
    FLAG(PAGE_SERVER, IDC_SERVER_POPNOTE, ServerPopnote),
    FLAG(PAGE_SERVER, IDC_SERVER_CHAT, ServerChat),
    FLAG(PAGE_SERVER, IDC_SERVER_GET_FILE, ServerGetFile),
    FLAG(PAGE_SERVER, IDC_SERVER_PUT_FILE, ServerPutFile),
    OTHER(PAGE_SERVER, IDC_SERVER_TRAY, 0),
    FLAG(PAGE_SERVER, IDC_SERVER_PERSIST, ServerPersist),
    NUMBER(PAGE_SERVER, IDC_SERVER_TIMEOUT, ServerTimeout, SETUP_SECONDS_MIN, SETUP_SECONDS_MAX, "Disconnect after"),
};
const int SETUP_FIELD_COUNT = sizeof SETUP_FIELDS / sizeof SETUP_FIELDS[0];

#undef FLAG
#undef BIT
#undef TEXT
#undef SECRET
#undef NUMBER
#undef CHOICE
#undef OTHER

namespace {

constexpr int TRAY_BIT = 2;  // the System Tray bit of minimize_mode
// The position gives the value of Reply: the box at index i stands for i + 1, and 0 means no box.
const int REPLY_BOXES[3] = {IDC_REPLY1_DEFAULT, IDC_REPLY2_DEFAULT, IDC_REPLY3_DEFAULT};

// A control missing from the map reads as an empty text, and in check_of as unchecked.
std::string text_of(const SetupValues& v, int control) {
  auto it = v.texts.find(control);
  return it == v.texts.end() ? std::string() : it->second;
}

int check_of(const SetupValues& v, int control) {
  auto it = v.checks.find(control);
  return it == v.checks.end() ? 0 : it->second;
}

// A value out of a list's range (a hand-edited file, a list with no
// selection) counts as its first item.
int clamp_choice(const SetupField& f, int value) { return value >= f.min && value <= f.max ? value : f.min; }

// Copies as much of a field as a setting of `capacity` bytes holds.
void store_text(char* setting, int capacity, const std::string& value) {
  const size_t n = std::min(value.size(), static_cast<size_t>(capacity) - 1);
  memcpy(setting, value.data(), n);
  setting[n] = '\0';
}

void set_text(const SetupField& f, const std::string& value) { store_text(f.text, f.limit + 1, value); }

const char* page_name(SetupPage page) {
  // "Logs " carries a trailing blank on its tab.
  return page == PAGE_LOGS ? "Logs" : SETUP_PAGES[page].label;
}

// Each format must take two %s first, the field and the page. The range follows them, and a format
// without %d simply leaves it unread.
void refuse(SetupPlan* plan, const SetupField& f, const char* fmt, const char* name) {
  plan->refused = true;
  plan->page = f.page;
  plan->control = f.control;
  snprintf(plan->message, sizeof plan->message, fmt, name, page_name(f.page), f.min, f.max);
}

// The numbers and the folder: any field that cannot be stored refuses the Apply.
bool check_fields(const SetupValues& v, SetupPlan* plan) {
  for (int i = 0; i < SETUP_FIELD_COUNT; ++i) {
    const SetupField& f = SETUP_FIELDS[i];
    if (f.kind == SetupKind::number) {
      int n;
      if (!setup_parse_number(text_of(v, f.control).c_str(), f.min, f.max, &n)) {
        refuse(plan, f, "\"%s\" on the %s page must be a whole number from %d to %d.\n\nNothing has been applied.",
               f.name);
        return false;
      }
    } else if (f.control == IDC_EMAIL_NAME || f.control == IDC_EMAIL_ADDRESS) {
      if (!setup_email_part_ok(text_of(v, f.control).c_str())) {
        refuse(plan, f, "\"%s\" on the %s page cannot hold \"<\" or \">\".\n\nNothing has been applied.",
               f.control == IDC_EMAIL_NAME ? "Your Real Name" : "Your email Address");
        return false;
      }
    } else if (f.control == IDC_MAIL_PIN) {
      uint8_t digest[SHA256_BYTES];
      const std::string pin = text_of(v, f.control);
      if (!pin.empty() && !fingerprint_parse(pin.c_str(), digest)) {
        refuse(plan, f,
               "\"%s\" on the %s page must be a SHA-256 fingerprint: 64 hexadecimal digits, in pairs "
               "with colons or without.\n\nNothing has been applied.",
               "Pinned fingerprint");
        return false;
      }
    } else if (f.control == IDC_FILE_DIR) {
      char folder[sizeof FileDir];
      if (!setup_folder_normalise(text_of(v, f.control).c_str(), folder, sizeof folder)) {
        refuse(plan, f, "\"%s\" on the %s page is too long for a folder name.\n\nNothing has been applied.",
               "Default Folder for incoming files");
        return false;
      }
    }
  }
  return true;
}

// Holds copies, not pointers, so that a snapshot taken before the storing still shows the old
// settings afterwards.
struct Snapshot {
  std::vector<std::string> texts;
  std::vector<int> ints;
  bool operator==(const Snapshot& o) const { return texts == o.texts && ints == o.ints; }
};

Snapshot snapshot() {
  Snapshot s;
  for (int i = 0; i < SETTINGS_TEXT_COUNT; ++i) s.texts.emplace_back(SETTINGS_TEXTS[i].value);
  for (int i = 0; i < SETTINGS_INT_COUNT; ++i) {
    const IntKey& k = SETTINGS_INTS[i];
    // Flags are compared as on or off, so one holding 5 and one holding 1 count as equal and cause
    // no save.
    s.ints.push_back(k.flag ? (*k.value != 0) : *k.value);
  }
  return s;
}

void store_table_fields(const SetupValues& v) {
  for (int i = 0; i < SETUP_FIELD_COUNT; ++i) {
    const SetupField& f = SETUP_FIELDS[i];
    switch (f.kind) {
      case SetupKind::flag:
        // A flag that is on keeps its value: only its being on is stored.
        if (!check_of(v, f.control)) {
          *f.value = 0;
        } else if (!*f.value) {
          *f.value = 1;
        }
        break;
      case SetupKind::bit:
        *f.value = setup_merge_bits(*f.value, f.bit, check_of(v, f.control) ? f.bit : 0);
        break;
      case SetupKind::text:
        set_text(f, text_of(v, f.control));
        break;
      case SetupKind::number:
        setup_parse_number(text_of(v, f.control).c_str(), f.min, f.max, f.value);
        break;
      case SetupKind::choice:
        *f.value = clamp_choice(f, check_of(v, f.control));
        break;
      case SetupKind::other:
        break;
    }
  }
}

// What the DynDNS page edits, to see whether an Apply changed any of it.
std::vector<std::string> dyndns_state() {
  return {DynaServ,
          DynaUrl,
          DynaSite,
          DynaDomn,
          DynaUser,
          DynaPass,
          DynaNic,
          DynaHost,
          DynaCheck,
          std::to_string(DynaEnab),
          std::to_string(DynaProto),
          std::to_string(DynaSecure)};
}

void store_dyndns(const SetupValues& v, SetupPlan* plan) {
  int old = DynaEnab;
  int state = check_of(v, IDC_DYNA_ENAB);
  DynaEnab = state >= 0 && state <= 2 ? state : 0;
  plan->open_dyndns = DynaEnab == 2 && old != 2;

  std::string url = text_of(v, IDC_DYNA_URL);
  if (setup_percent_count(url.c_str()) != 2) {
    plan->url_refused = true;
    return;
  }
  store_text(DynaUrl, sizeof DynaUrl, url);
  store_text(DynaServ, sizeof DynaServ, text_of(v, IDC_DYNA_SERV));
  store_text(DynaDomn, sizeof DynaDomn, text_of(v, IDC_DYNA_DOMN));
}

void store_rules(const SetupValues& v, SetupPlan* plan) {
  int reply = 0;
  // The last checked box wins: boxes 1 and 3 together would give 3, and none gives 0.
  for (int i = 0; i < 3; ++i)
    if (check_of(v, REPLY_BOXES[i])) reply = i + 1;
  Reply = reply;

  std::string name = text_of(v, IDC_EMAIL_NAME), address = text_of(v, IDC_EMAIL_ADDRESS);
  setup_email_join(name.c_str(), address.c_str(), EmailAddr, sizeof EmailAddr);

  setup_folder_normalise(text_of(v, IDC_FILE_DIR).c_str(), FileDir, sizeof FileDir);

  mail_debug = check_of(v, IDC_MAIL_DEBUG) != 0;

  int tray = minimize_mode;
  // Only the tray bit is merged in, so the comparison below, though made on the whole value, can
  // differ by that bit alone.
  minimize_mode = setup_merge_bits(minimize_mode, TRAY_BIT, check_of(v, IDC_SERVER_TRAY) ? TRAY_BIT : 0);
  plan->tray_changed = tray != minimize_mode;

  store_dyndns(v, plan);
}

}  // namespace

// The answer also picks the map a value lives in: `texts` when true, `checks` when false.
// setup_values_load has to put each control into the map that setup_pages_fill will search.
bool setup_field_is_text(const SetupField& f) {
  return f.kind == SetupKind::text || f.kind == SetupKind::number || (f.kind == SetupKind::other && f.limit > 0);
}

int setup_field_limit(const SetupField& f) { return f.kind == SetupKind::number ? 11 : f.limit; }

const SetupField* setup_choice_field(int control) {
  for (int i = 0; i < SETUP_FIELD_COUNT; ++i)
    if (SETUP_FIELDS[i].kind == SetupKind::choice && SETUP_FIELDS[i].control == control) return &SETUP_FIELDS[i];
  return nullptr;
}

void setup_values_load(SetupValues* v) {
  SettingsLock lock;  // the short replies change on answering threads
  v->texts.clear();
  v->checks.clear();
  for (int i = 0; i < SETUP_FIELD_COUNT; ++i) {
    const SetupField& f = SETUP_FIELDS[i];
    switch (f.kind) {
      case SetupKind::flag:
        v->checks[f.control] = *f.value != 0;
        break;
      case SetupKind::bit:
        v->checks[f.control] = (*f.value & f.bit) != 0;
        break;
      case SetupKind::text:
        v->texts[f.control] = std::string(f.text, strnlen(f.text, static_cast<size_t>(f.limit)));
        break;
      case SetupKind::number:
        v->texts[f.control] = std::to_string(*f.value);
        break;
      case SetupKind::choice:
        v->checks[f.control] = clamp_choice(f, *f.value);
        break;
      case SetupKind::other:
        break;
    }
  }
  v->texts[IDC_DYNA_SERV] = DynaServ;
  v->texts[IDC_DYNA_URL] = DynaUrl;
  v->texts[IDC_DYNA_DOMN] = DynaDomn;
  v->checks[IDC_DYNA_ENAB] = DynaEnab == 1 || DynaEnab == 2 ? DynaEnab : 0;

  char name[SETUP_EMAIL_PART + 1], address[SETUP_EMAIL_PART + 1];
  setup_email_split(EmailAddr, name, sizeof name, address, sizeof address);
  v->texts[IDC_EMAIL_NAME] = name;
  v->texts[IDC_EMAIL_ADDRESS] = address;
  v->checks[IDC_MAIL_DEBUG] = mail_debug ? 1 : 0;

  v->texts[IDC_FILE_DIR] = FileDir;
  v->checks[IDC_SERVER_TRAY] = (minimize_mode & TRAY_BIT) != 0;
  for (int i = 0; i < 3; ++i) v->checks[REPLY_BOXES[i]] = Reply == i + 1;
}

void setup_apply_values(const SetupValues& v, bool force_save, SetupPlan* plan) {
  *plan = SetupPlan();
  if (!check_fields(v, plan)) return;

  int old_blink = BlinkIcon, old_persist = ServerPersist, old_lines = LogLines;
  plan->old_server_http = ServerHttp;
  bool changed;
  {
    // Other threads copy the texts under this lock, so none sees half an Apply.
    SettingsLock lock;
    const Snapshot before = snapshot();
    const std::vector<std::string> dyndns_before = dyndns_state();
    store_table_fields(v);
    store_rules(v, plan);
    // The provider said stop until the user changes the settings: this is that change.
    plan->dyndns_changed = dyndns_state() != dyndns_before;
    if (plan->dyndns_changed) DynaStop = 0;
    changed = !(snapshot() == before);
  }

  plan->start_blink = !old_blink && BlinkIcon;
  plan->rebuild_menu = (old_persist != 0) != (ServerPersist != 0) || plan->tray_changed;
  plan->web_switch = ((plan->old_server_http | ServerHttp) & 1) != 0;
  plan->log_lines_changed = old_lines != LogLines;

  if (force_save || changed) {
    settings_save();
    plan->saved = true;
  }
}

// The settings variables, their defaults, and the tables that name their keys.
#include "core/settings.h"

#include <cstdio>
#include <cstring>

#include "core/settings_keys.h"

// Each text buffer has one byte more than its longest text, for the terminator. The table below
// takes the capacity with sizeof, so these must stay arrays: for a pointer, sizeof would give the
// pointer's size.
char Message[1025];
char Reply1[1025];
char Reply2[1025];
char Reply3[1025];
int Reply;
int SignOpts;
char SignFil[261];

// 261 holds a path of PATH_LIMIT (260) characters and its terminator.
char AddrFil[261];
char NoteFil[261];
char LogsFil[261];
char MesgFil[261];
char FileDir[261];

int ServerHttp;
char HttpUrl[129];
char HttpFil[261];
char HttpPic[261];
char HttpZip[261];
int HttpHits;
int HttpCache;
int HttpPort;

int DynaEnab;
char DynaServ[65];
char DynaUrl[129];
char DynaSite[65];
char DynaDomn[65];
char DynaUser[65];
char DynaPass[33];
int DynaAddr;
int DynaTime;

char EmailAddr[134];
char SmtpServer[65];
char Pop3Server[65];
char Pop3UsrNam[65];
char Pop3Passwd[33];
int MailOpts;

int ClientTimeout;
int ClientShowUser;
int ClientNoDelay;
int ClientVerify;
int ClientShowOK;
int ClientPopup;
int ClientRing;
int ClientFlash;
int ClientWrap;

int ServerTimeout;
int ServerShowUser;
int ServerChat;
int ServerMessage;
int ServerPopnote;
int ServerGetFile;
int ServerPutFile;
int ServerPersist;
int ServerPopup;
int ServerRing;
int ServerFlash;

int MesgPopup;
int MesgRing;
int MesgFlash;
int FileShowUser;
int FilePopup;
int FileRing;
int FileFlash;
int FileTimeout;
int FileBufSize;
int AutoList;
int AutoSend;
int FileAutoClose;
int FileMinimize;
int BlinkIcon;
int LogLevel;
int LogLines;

// Has no row in the tables below, so settings_defaults resets it by name.
int ReadIntro;

// #name turns the variable's name into the key's name, so renaming a variable also renames its
// key, and values stored under the old name are no longer found. The values must keep the order of
// TextKey's fields.
#define TEXT(name, fallback, encoding) \
  { #name, name, sizeof name, fallback, TextEncoding::encoding, nullptr, nullptr, false }
// A secret has no default text and always uses the scrambled encoding. Its row also points at the
// buffers of the server and user name that belong to it, so it refers to their current contents,
// not to a copy.
#define SECRET(name, server, user, clear) \
  { #name, name, sizeof name, "", TextEncoding::scrambled, server, user, clear }

// One row per text setting. A new text variable needs a row here, or settings_defaults will not
// fill it. A default must fit its buffer, or it is cut when copied.
const TextKey SETTINGS_TEXTS[] = {
    TEXT(Message, "Hello, please call me back.\r\n", escaped),
    TEXT(Reply1, "Vesk: I can't chat right now.\r\nPlease call back later.\r\n", escaped),
    TEXT(Reply2, "Vesk: I can't chat right now,\r\nbut I'll call you back soon.\r\n", escaped),
    TEXT(Reply3, "Vesk: I'm not available.\r\nPlease call back tomorrow.\r\n", escaped),
    TEXT(SignFil, "", plain),
    TEXT(AddrFil, "C:\\TMP\\Vesk.vea", plain),
    TEXT(NoteFil, "C:\\TMP\\Vesk.vep", plain),
    TEXT(LogsFil, "C:\\TMP\\Vesk.log", plain),
    TEXT(MesgFil, "C:\\TMP\\Vesk.vem", plain),
    TEXT(HttpUrl, DEFAULT_HTTP_URL, plain),
    TEXT(HttpFil, "Vesk.htm", plain),
    TEXT(HttpPic, "Vesk.gif", plain),
    TEXT(HttpZip, "Vesk.zip", plain),
    TEXT(FileDir, "C:\\TMP\\", plain),
    TEXT(DynaUrl, "/mis-bin/ms3/nic/dyndns?command=Update+Host&domain=%s&act=%s&wildcard=on&do=mod&agree=agree", plain),
    TEXT(DynaServ, DEFAULT_DYNA_SERV, plain),
    TEXT(DynaSite, "", plain),
    TEXT(DynaDomn, DEFAULT_DYNA_DOMN, plain),
    TEXT(DynaUser, "", plain),
    SECRET(DynaPass, DynaServ, DynaUser, true),  // older files hold it in the clear
    TEXT(EmailAddr, "", plain),
    TEXT(SmtpServer, "mail", plain),
    TEXT(Pop3Server, "mail", plain),
    TEXT(Pop3UsrNam, "", plain),
    SECRET(Pop3Passwd, Pop3Server, Pop3UsrNam, false),
};
// Computed from the array, so a new row is counted without a change here.
const int SETTINGS_TEXT_COUNT = sizeof SETTINGS_TEXTS / sizeof SETTINGS_TEXTS[0];

// The row holds the variable's address, so the variable must be an int that lives for the whole
// run, as the globals above do.
#define INT(name, fallback) \
  { #name, &name, fallback, false }
// The same row as INT but with the last field true, which marks a setting whose defaults here are
// just 0 or 1.
#define FLAG(name, fallback) \
  { #name, &name, fallback, true }

// The order of rows does not matter to settings_defaults, as each row carries its own address and
// default.
const IntKey SETTINGS_INTS[] = {
    INT(Reply, 1),           INT(SignOpts, 0),       INT(ServerHttp, 0),     INT(HttpHits, 0),
    INT(HttpCache, 0),       INT(HttpPort, 80),      INT(DynaEnab, 0),       INT(DynaAddr, 0),
    INT(DynaTime, 0),        INT(MailOpts, 32),      INT(ClientTimeout, 60), FLAG(ClientShowUser, 1),
    FLAG(ClientNoDelay, 0),  FLAG(ClientVerify, 1),  FLAG(ClientShowOK, 1),  FLAG(ClientPopup, 1),
    FLAG(ClientRing, 1),     FLAG(ClientFlash, 1),   INT(ClientWrap, 10),    INT(ServerTimeout, 120),
    FLAG(ServerShowUser, 1), FLAG(ServerChat, 1),    FLAG(ServerMessage, 1), FLAG(ServerPopnote, 1),
    FLAG(ServerGetFile, 1),  FLAG(ServerPutFile, 1), FLAG(ServerPersist, 0), FLAG(ServerPopup, 1),
    FLAG(ServerRing, 1),     FLAG(ServerFlash, 1),   FLAG(MesgPopup, 1),     FLAG(MesgRing, 1),
    FLAG(MesgFlash, 1),      FLAG(FileShowUser, 1),  FLAG(FilePopup, 1),     FLAG(FileRing, 1),
    FLAG(FileFlash, 1),      INT(FileTimeout, 600),  INT(FileBufSize, 1024), FLAG(AutoList, 0),
    FLAG(AutoSend, 1),       FLAG(FileAutoClose, 1), FLAG(FileMinimize, 0),  FLAG(BlinkIcon, 0),
    INT(LogLevel, 2),        INT(LogLines, 1000),
};
const int SETTINGS_INT_COUNT = sizeof SETTINGS_INTS / sizeof SETTINGS_INTS[0];

#undef TEXT
#undef SECRET
#undef INT
#undef FLAG

// Overwrites every setting in both tables, clears the recent calls and resets ReadIntro. Values
// read or changed earlier are lost, so call it before loading, not after.
void settings_defaults() {
  for (int i = 0; i < SETTINGS_TEXT_COUNT; ++i) {
    const TextKey& k = SETTINGS_TEXTS[i];
    // The default goes in as an argument, not as the format: DynaUrl's own text holds "%s" twice,
    // and as a format it would make snprintf read arguments that were never passed. The text is
    // copied with its "%s" intact.
    snprintf(k.value, static_cast<size_t>(k.capacity), "%s", k.fallback);
  }
  for (int i = 0; i < SETTINGS_INT_COUNT; ++i) *SETTINGS_INTS[i].value = SETTINGS_INTS[i].fallback;
  recent_calls_reset();
  ReadIntro = 0;
}

namespace {
// Code that runs before settings_load sees the defaults, not zeros.
struct DefaultsAtStart {
  // Runs during static initialization, before main. The object is defined after the variables and
  // tables of this file, so they are ready by then. The order between source files is not fixed,
  // though: recent_calls_reset must not depend on another file's constructors having run, and a
  // static constructor elsewhere may still see zeros.
  DefaultsAtStart() { settings_defaults(); }
} defaults_at_start;
}  // namespace

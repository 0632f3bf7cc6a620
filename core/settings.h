// The settings of section "Options" of the settings file: one process-wide
// variable per key, named by its key. Text capacities include the NUL.
// Loaded once at start-up, saved at shutdown and on every confirmed Setup.
#pragma once
#include <cstdint>

// Messages and replies
extern char Message[1025];
extern char Reply1[1025];
extern char Reply2[1025];
extern char Reply3[1025];
extern int Reply;
extern int SignOpts;
extern char SignFil[261];

// Files and folders
extern char AddrFil[261];
extern char NoteFil[261];
extern char LogsFil[261];
extern char MesgFil[261];
extern char FileDir[261];

// Web server
extern int ServerHttp;
extern char HttpUrl[129];
extern char HttpFil[261];
extern char HttpPic[261];
extern char HttpZip[261];
extern int HttpHits;
extern int HttpCache;
extern int HttpPort;  // the web server's TCP port (80 unless set)

// Dynamic DNS
extern int DynaEnab;
extern char DynaServ[65];
extern char DynaUrl[129];
extern char DynaSite[65];
extern char DynaDomn[65];
extern char DynaUser[65];
extern char DynaPass[33];
extern int DynaAddr;
extern int DynaTime;

// Mail
extern char EmailAddr[134];
extern char SmtpServer[65];
extern char Pop3Server[65];
extern char Pop3UsrNam[65];
extern char Pop3Passwd[33];
extern int MailOpts;

// Outgoing calls
extern int ClientTimeout;
extern int ClientShowUser;
extern int ClientNoDelay;
extern int ClientVerify;
extern int ClientShowOK;
extern int ClientPopup;
extern int ClientRing;
extern int ClientFlash;
extern int ClientWrap;

// Incoming calls
extern int ServerTimeout;
extern int ServerShowUser;
extern int ServerChat;
extern int ServerMessage;
extern int ServerPopnote;
extern int ServerGetFile;
extern int ServerPutFile;
extern int ServerPersist;
extern int ServerPopup;
extern int ServerRing;
extern int ServerFlash;

// Messages, files, log and look
extern int MesgPopup;
extern int MesgRing;
extern int MesgFlash;
extern int FileShowUser;
extern int FilePopup;
extern int FileRing;
extern int FileFlash;
extern int FileTimeout;
extern int FileBufSize;
extern int AutoList;
extern int AutoSend;
extern int FileAutoClose;
extern int FileMinimize;
extern int BlinkIcon;
extern int LogLevel;
extern int LogLines;

// Housekeeping
constexpr int RECENT_CALLS = 16;
constexpr int RECENT_CALL_SIZE = 279;
extern char recent_calls[RECENT_CALLS][RECENT_CALL_SIZE];
extern int ReadIntro;

// Restores every variable above to its built-in default.
void settings_defaults();
// Reads every key of ini_path (defaults for missing keys); while ReadIntro
// is below 3 the introduction is shown as soon as the main window runs.
void settings_load();
// Writes every key back, the Messages and Log window placements, the recent
// targets, and ReadIntro increased by one.
void settings_save();
// Puts a target at the top of the recent list (thread-safe).
void recent_calls_add(const char* target);

// A consistent copy of the recent list, taken under its lock.
void recent_calls_snapshot(char (*out)[RECENT_CALL_SIZE]);

// The full name of the settings file: ini_path when it names a folder, else
// ini_path inside the user's application-data folder ("...\Vesk\" on
// Windows; $VESK_APPDATA or $HOME/.config/Vesk/ natively).
void settings_file_path(char* out, int capacity);

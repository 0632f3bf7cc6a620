// Every setting of section "Options" of the settings file, each named once:
// its key (which is also its variable's name), its type, its capacity and
// its default. settings.h makes the declarations from these lists,
// settings.cpp the definitions and the key tables, and Setup takes its field
// limits from the capacities. The order is the order of reading and writing.
#pragma once

// The defaults that are ours to choose: neutral example addresses.
constexpr const char* DEFAULT_HTTP_URL = "http://www.example.org/";
constexpr const char* DEFAULT_DYNA_SERV = "members.example.net";
constexpr const char* DEFAULT_DYNA_DOMN = ".example.net";

// TEXT(name, capacity, default, encoding): capacity in bytes, NUL included;
// encoding plain or escaped (multi-line texts).
// SECRET(name, capacity, server, user, clear): a password written scrambled
// with the server and user names; `clear` when older files hold it in the clear.
#define SETTINGS_TEXT_LIST(TEXT, SECRET)                                                           \
  TEXT(Message, 1025, "Hello, please call me back.\r\n", escaped)                                  \
  TEXT(Reply1, 1025, "Vesk: I can't chat right now.\r\nPlease call back later.\r\n", escaped)      \
  TEXT(Reply2, 1025, "Vesk: I can't chat right now,\r\nbut I'll call you back soon.\r\n", escaped) \
  TEXT(Reply3, 1025, "Vesk: I'm not available.\r\nPlease call back tomorrow.\r\n", escaped)        \
  TEXT(SignFil, 261, "", plain)                                                                    \
  TEXT(AddrFil, 261, "C:\\TMP\\Vesk.vea", plain)                                                   \
  TEXT(NoteFil, 261, "C:\\TMP\\Vesk.vep", plain)                                                   \
  TEXT(LogsFil, 261, "C:\\TMP\\Vesk.log", plain)                                                   \
  TEXT(MesgFil, 261, "C:\\TMP\\Vesk.vem", plain)                                                   \
  TEXT(HttpUrl, 129, DEFAULT_HTTP_URL, plain)                                                      \
  TEXT(HttpFil, 261, "Vesk.htm", plain)                                                            \
  TEXT(HttpPic, 261, "Vesk.gif", plain)                                                            \
  TEXT(HttpZip, 261, "Vesk.zip", plain)                                                            \
  TEXT(FileDir, 261, "C:\\TMP\\", plain)                                                           \
  TEXT(DynaUrl, 129,                                                                               \
       "/mis-bin/ms3/nic/dyndns?command=Update+Host&domain=%s&act=%s&wildcard=on&do=mod&"          \
       "agree=agree",                                                                              \
       plain)                                                                                      \
  TEXT(DynaServ, 65, DEFAULT_DYNA_SERV, plain)                                                     \
  TEXT(DynaSite, 65, "", plain)                                                                    \
  TEXT(DynaDomn, 65, DEFAULT_DYNA_DOMN, plain)                                                     \
  TEXT(DynaUser, 65, "", plain)                                                                    \
  SECRET(DynaPass, 33, DynaServ, DynaUser, true)                                                   \
  TEXT(EmailAddr, 134, "", plain)                                                                  \
  TEXT(SmtpServer, 65, "mail", plain)                                                              \
  TEXT(Pop3Server, 65, "mail", plain)                                                              \
  TEXT(Pop3UsrNam, 65, "", plain)                                                                  \
  SECRET(Pop3Passwd, 33, Pop3Server, Pop3UsrNam, false)                                            \
  TEXT(SmtpUsrNam, 65, "", plain)                                                                  \
  SECRET(SmtpPasswd, 65, SmtpServer, SmtpUsrNam, false)                                            \
  TEXT(MailPin, 96, "", plain)                                                                     \
  TEXT(DynaNic, 65, "", plain)                                                                     \
  TEXT(DynaHost, 129, "", plain)                                                                   \
  TEXT(DynaCheck, 129, "", plain)

// INT(name, default): a whole number; FLAG(name, default): on or off,
// written as "1" or "0".
#define SETTINGS_INT_LIST(INT, FLAG)                  \
  INT(Reply, 1)                                       \
  INT(SignOpts, 0)                                    \
  INT(ServerHttp, 0)                                  \
  INT(HttpHits, 0)                                    \
  INT(HttpCache, 0)                                   \
  INT(HttpPort, 80) /* the web server's TCP port */   \
  INT(DynaEnab, 0)                                    \
  INT(DynaAddr, 0)                                    \
  INT(DynaTime, 0)                                    \
  INT(MailOpts, 32)                                   \
  INT(ClientTimeout, 60)                              \
  FLAG(ClientShowUser, 1)                             \
  FLAG(ClientNoDelay, 0)                              \
  FLAG(ClientVerify, 1)                               \
  FLAG(ClientShowOK, 1)                               \
  FLAG(ClientPopup, 1)                                \
  FLAG(ClientRing, 1)                                 \
  FLAG(ClientFlash, 1)                                \
  INT(ClientWrap, 10)                                 \
  INT(ServerTimeout, 120)                             \
  INT(HttpHeadTimeout, 20)                            \
  FLAG(ServerShowUser, 1)                             \
  FLAG(ServerChat, 1)                                 \
  FLAG(ServerMessage, 1)                              \
  FLAG(ServerPopnote, 1)                              \
  FLAG(ServerGetFile, 1)                              \
  FLAG(ServerPutFile, 1)                              \
  FLAG(ServerPersist, 0)                              \
  FLAG(ServerPopup, 1)                                \
  FLAG(ServerRing, 1)                                 \
  FLAG(ServerFlash, 1)                                \
  INT(MesgMax, 64) /* the messages file, megabytes */ \
  FLAG(MesgPopup, 1)                                  \
  FLAG(MesgRing, 1)                                   \
  FLAG(MesgFlash, 1)                                  \
  FLAG(FileShowUser, 1)                               \
  FLAG(FilePopup, 1)                                  \
  FLAG(FileRing, 1)                                   \
  FLAG(FileFlash, 1)                                  \
  INT(FileTimeout, 600)                               \
  INT(FileBufSize, 1024)                              \
  INT(FilePartialDays, 7) /* partial files kept */    \
  FLAG(AutoList, 0)                                   \
  FLAG(AutoSend, 1)                                   \
  FLAG(FileAutoClose, 1)                              \
  FLAG(FileMinimize, 0)                               \
  FLAG(BlinkIcon, 0)                                  \
  INT(LogLevel, 2)                                    \
  INT(LogLines, 1000)                                 \
  INT(SmtpSecure, 0) /* 0 none, 1 STARTTLS, 2 TLS */  \
  INT(Pop3Secure, 0) /* 0 none, 1 STLS, 2 TLS */      \
  INT(DynaProto, 0)  /* 0 the seed's, 1 nic/update */ \
  INT(DynaSecure, 1) /* nic/update over HTTPS */      \
  INT(DynaStop, 0)   /* the provider's last stop answer, 0 none */

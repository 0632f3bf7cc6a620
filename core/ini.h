// INI files in the Windows profile format, read and written by our own code on
// every platform.
//
// The format: "[Section]" header lines and "key=value" lines. Section and key
// names match without regard to letter case and to blanks around them; the
// first match wins. A value is read without the blanks around it and without
// one pair of enclosing quotes ('...' or "..."); a value that would lose
// something that way is written inside double quotes. Every line we do not
// change (other sections, other keys, comments, blank lines) is written back
// as it was. Files are written with CR LF line ends.
//
// Two ways to use it:
//   - the one-shot functions (ini_get_*, ini_put_*) open the file only for the
//     moment of the call, like the platform's profile functions;
//   - an IniFile loads a file once, answers many reads, takes many changes and
//     is saved once. Hold an IniLock around a load-change-save cycle so that
//     another thread's write in between is not lost.
//
// Window code reaches its own keys of the settings file through the
// settings_get_* / settings_put_* functions at the end (section "Options").
#pragma once
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

constexpr const char* INI_OPTIONS = "Options";

// Files larger than this are refused: a settings file never grows that big,
// and refusing keeps us from rewriting something that is not ours.
constexpr long INI_MAX_FILE_SIZE = 16L * 1024 * 1024;

enum IniLoad {
  INI_LOADED = 0,   // the file was read
  INI_MISSING = 1,  // no such file: an empty document
  INI_FAILED = -1,  // it exists but could not be read: never write it back
};

class IniFile {
 public:
  // Replaces the document with the file's contents.
  IniLoad load(const char* path);
  // Writes the document to `path` (through a temporary file beside it when it
  // can). False when the file could not be written.
  bool save(const char* path) const;

  // Parses a document from memory (what load does after reading) and the
  // document as it would be written.
  void parse(const char* text, size_t length);
  std::string text() const;

  // The value as read (blanks and one pair of enclosing quotes removed);
  // false when the key is absent.
  bool get_raw(const char* section, const char* key, std::string* value) const;
  // Copies the value, cut to capacity-1 characters, or `def` when absent.
  // Returns the length copied.
  int get_string(const char* section, const char* key, const char* def, char* out, int capacity) const;
  // A decimal number (optional sign, leading digits; 32-bit wrap), or `def`
  // when the key is absent or holds no number.
  int get_int(const char* section, const char* key, int def) const;
  // A structure of `size` bytes written by put_struct: hex digits and a
  // checksum. Only a value of the right length and checksum fills `data`;
  // anything else leaves it untouched and gives false.
  bool get_struct(const char* section, const char* key, void* data, int size) const;

  // Sets a key (added at the end of its section, the section at the end of
  // the file). CR and LF in a value become blanks so that a value can never
  // make lines of its own. A null value removes the key. False for a key name
  // that cannot be stored (empty, or holding "=", "[", CR or LF).
  bool put_string(const char* section, const char* key, const char* value);
  bool put_int(const char* section, const char* key, int value);
  bool put_struct(const char* section, const char* key, const void* data, int size);
  bool remove_key(const char* section, const char* key);

 private:
  int section_end(int header) const;  // the line after the section's last line
  bool set_line(const char* section, const char* key, const std::string* line_value);
  void index_lines();                  // builds the index below from lines_
  void index_shift(int from, int by);  // lines from `from` on moved by `by`

  std::vector<std::string> lines_;
  bool bom_ = false;  // the file began with a UTF-8 byte-order mark
  // Kept in step with lines_, names as they match (blanks around them off,
  // ASCII letters in lower case): the key lines of each section and key
  // ("section\nkey"), in file order, and the first header of each section.
  std::unordered_map<std::string, std::vector<int>> keys_;
  std::unordered_map<std::string, int> sections_;
  std::vector<int> headers_;  // every header line, in order
};

// Holds the process-wide lock that orders every write of an INI file by this
// program (the one-shot functions take it themselves).
class IniLock {
 public:
  IniLock();
  ~IniLock();
  IniLock(const IniLock&) = delete;
  IniLock& operator=(const IniLock&) = delete;

 private:
  std::unique_lock<std::recursive_mutex> hold_;
};

// One-shot access to a file. A missing or unreadable file reads as empty; a
// write to a file that exists but cannot be read is refused (false), so that
// nothing in it is lost.
int ini_get_string(const char* path, const char* section, const char* key, const char* def, char* out, int capacity);
int ini_get_int(const char* path, const char* section, const char* key, int def);
bool ini_get_struct(const char* path, const char* section, const char* key, void* data, int size);
bool ini_put_string(const char* path, const char* section, const char* key, const char* value);
bool ini_put_int(const char* path, const char* section, const char* key, int value);
bool ini_put_struct(const char* path, const char* section, const char* key, const void* data, int size);

// The same on section "Options" of the settings file (settings_file_path);
// a write creates the settings folder when it does not exist yet.
int settings_get_string(const char* key, const char* def, char* out, int capacity);
int settings_get_int(const char* key, int def);
bool settings_get_struct(const char* key, void* data, int size);
bool settings_put_string(const char* key, const char* value);
bool settings_put_int(const char* key, int value);
bool settings_put_struct(const char* key, const void* data, int size);

// INI files in the Windows profile format (see ini.h for the rules).
#include "core/ini.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/settings_path.h"
#include "platform/sys.h"

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// [begin, end) of `s` without the blanks around it.
void trimmed(const std::string& s, size_t from, size_t to, size_t* begin, size_t* end) {
  while (from < to && is_blank(s[from])) ++from;
  while (to > from && is_blank(s[to - 1])) --to;
  *begin = from;
  *end = to;
}

// Appends a name as it matches: without the blanks around it, ASCII letters
// in lower case.
void append_match_form(std::string* out, const char* name, size_t begin, size_t end) {
  while (begin < end && is_blank(name[begin])) ++begin;
  while (end > begin && is_blank(name[end - 1])) --end;
  out->reserve(out->size() + (end - begin));
  for (size_t i = begin; i < end; ++i) {
    char c = name[i];
    out->push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
}

std::string match_form(const char* name) {
  std::string out;
  append_match_form(&out, name, 0, strlen(name));
  return out;
}

// The index entry of a key in a section, "section\nkey" (neither name holds
// a line end).
std::string key_entry(const std::string& section, const char* key, size_t begin, size_t end) {
  std::string entry;
  entry.reserve(section.size() + 1 + (end - begin));
  entry += section;
  entry += '\n';
  append_match_form(&entry, key, begin, end);
  return entry;
}

std::string key_entry(const std::string& section, const char* key) { return key_entry(section, key, 0, strlen(key)); }

// A "[name]" line: the name's bounds.
bool header_name(const std::string& line, size_t* begin, size_t* end) {
  size_t b, e;
  trimmed(line, 0, line.size(), &b, &e);
  if (b >= e || line[b] != '[') return false;
  // The first closing bracket ends the name and whatever follows it is ignored, so "[Setup] x"
  // names "Setup". An empty "[]" still counts as a header and ends the section before it.
  size_t close = line.find(']', b + 1);
  if (close == std::string::npos) return false;
  trimmed(line, b + 1, close, begin, end);
  return true;
}

// A "key=value" line: the key's bounds and the position of "=".
bool key_name(const std::string& line, size_t* begin, size_t* end, size_t* equals) {
  size_t b, e;
  trimmed(line, 0, line.size(), &b, &e);
  if (b >= e || line[b] == ';' || line[b] == '[') return false;
  size_t eq = line.find('=', b);
  if (eq == std::string::npos) return false;
  trimmed(line, b, eq, begin, end);
  if (*begin >= *end) return false;
  *equals = eq;
  return true;
}

// Refuses names that would not be found again after a reload: "=" would end the key early, a line
// break would split the line, and a leading ";" would make it a comment. An opening bracket is
// refused anywhere in the key.
bool storable_key(const char* key) {
  if (!key) return false;
  size_t b = 0, n = strlen(key);
  while (b < n && is_blank(key[b])) ++b;
  if (b == n) return false;
  return strpbrk(key, "=[\r\n") == nullptr && key[b] != ';';
}

bool storable_section(const char* section) { return section && strpbrk(section, "[]\r\n") == nullptr; }

// How a value is written so that reading it gives it back.
std::string encoded_value(const char* value) {
  std::string v(value);
  for (char& c : v)
    if (c == '\r' || c == '\n') c = ' ';
  // get_raw trims outer blanks and strips one pair of matching quotes. Values with a blank at
  // either end, or already in quotes, therefore get an extra pair: "a" with its quotes is stored
  // as ""a"" and comes back as "a".
  bool quote = !v.empty() && (is_blank(v.front()) || is_blank(v.back()));
  if (v.size() >= 2 && v.front() == v.back() && (v.front() == '"' || v.front() == '\'')) quote = true;
  return quote ? "\"" + v + "\"" : v;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool write_file(const char* path, const std::string& data) {
  FILE* f = fopen(path, "wb");
  if (!f) return false;
  bool ok = fwrite(data.data(), 1, data.size(), f) == data.size();
  // The call stands before "&& ok" so that flushing and closing happen even after a failed write.
  // Buffered data may leave the program only here, so a full disk can first show up in these
  // results.
  ok = fflush(f) == 0 && ok;
  ok = fclose(f) == 0 && ok;
  return ok;
}

// Built on first use, so it is ready even during static initialisation. It is recursive so that a
// thread holding an IniLock can call the one-shot functions below, which lock again.
std::recursive_mutex& ini_mutex() {
  static std::recursive_mutex m;
  return m;
}

}  // namespace

IniLock::IniLock() : hold_(ini_mutex()) {}
IniLock::~IniLock() = default;

void IniFile::index_lines() {
  keys_.clear();
  sections_.clear();
  headers_.clear();
  bool inside = false;
  std::string section;
  for (size_t i = 0; i < lines_.size(); ++i) {
    const std::string& line = lines_[i];
    size_t b, e, eq;
    if (header_name(line, &b, &e)) {
      inside = true;
      section.clear();
      append_match_form(&section, line.data(), b, e);
      sections_.emplace(section, static_cast<int>(i));  // the first one stays
      headers_.push_back(static_cast<int>(i));
    } else if (inside && key_name(line, &b, &e, &eq)) {
      keys_[key_entry(section, line.data(), b, e)].push_back(static_cast<int>(i));
    }
  }
}

void IniFile::index_shift(int from, int by) {
  // No line was after the change (a key added at the end of the file).
  if (from >= static_cast<int>(lines_.size()) - by) return;
  for (auto& entry : keys_)
    for (int& at : entry.second)
      if (at >= from) at += by;
  for (auto& entry : sections_)
    if (entry.second >= from) entry.second += by;
  for (int& at : headers_)
    if (at >= from) at += by;
}

void IniFile::parse(const char* text, size_t length) {
  lines_.clear();
  bom_ = length >= 3 && memcmp(text, "\xEF\xBB\xBF", 3) == 0;
  size_t pos = bom_ ? 3 : 0;
  while (pos < length) {
    const void* nl = memchr(text + pos, '\n', length - pos);
    size_t end = nl ? static_cast<size_t>(static_cast<const char*>(nl) - text) : length;
    size_t cut = end;
    if (cut > pos && text[cut - 1] == '\r') --cut;
    lines_.emplace_back(text + pos, cut - pos);
    pos = end + 1;
  }
  index_lines();
}

std::string IniFile::text() const {
  size_t size = bom_ ? 3 : 0;
  for (const auto& line : lines_) size += line.size() + 2;
  std::string out;
  out.reserve(size);
  if (bom_) out = "\xEF\xBB\xBF";
  for (const auto& line : lines_) {
    out += line;
    out += "\r\n";
  }
  return out;
}

IniLoad IniFile::load(const char* path) {
  lines_.clear();
  keys_.clear();
  sections_.clear();
  headers_.clear();
  bom_ = false;
  FILE* f = fopen(path, "rb");
  if (!f) return errno == ENOENT ? INI_MISSING : INI_FAILED;
  std::string data;
  char chunk[16384];
  size_t got;
  bool ok = true;
  while ((got = fread(chunk, 1, sizeof chunk, f)) > 0) {
    if (data.size() + got > static_cast<size_t>(INI_MAX_FILE_SIZE)) {
      ok = false;
      break;
    }
    data.append(chunk, got);
  }
  if (ferror(f)) ok = false;
  fclose(f);
  if (!ok) return INI_FAILED;
  parse(data.data(), data.size());
  return INI_LOADED;
}

bool IniFile::save(const char* path) const {
  std::string data = text();
  // Write beside the file and swap it in, so that a failed write never leaves
  // half a settings file; where that cannot be done, write in place.
  auto stamp = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
  char suffix[48];
  snprintf(suffix, sizeof suffix, ".%llx.new", stamp & 0xffffffffffULL);
  std::string temp = std::string(path) + suffix;
  if (write_file(temp.c_str(), data)) {
    if (sys_replace_file(temp.c_str(), path)) return true;
    remove(temp.c_str());
  }
  return write_file(path, data);
}

int IniFile::section_end(int header) const {
  auto next = std::upper_bound(headers_.begin(), headers_.end(), header);
  return next == headers_.end() ? static_cast<int>(lines_.size()) : *next;
}

bool IniFile::get_raw(const char* section, const char* key, std::string* value) const {
  if (!section || !key) return false;
  auto found = keys_.find(key_entry(match_form(section), key));
  if (found == keys_.end() || found->second.empty()) return false;
  const std::string& line = lines_[static_cast<size_t>(found->second.front())];
  size_t b, e, eq;
  key_name(line, &b, &e, &eq);
  trimmed(line, eq + 1, line.size(), &b, &e);
  if (e - b >= 2 && line[b] == line[e - 1] && (line[b] == '"' || line[b] == '\'')) {
    ++b;
    --e;
  }
  value->assign(line, b, e - b);
  return true;
}

int IniFile::get_string(const char* section, const char* key, const char* def, char* out, int capacity) const {
  if (!out || capacity <= 0) return 0;
  std::string v;
  // The default serves only for a missing key; a key with nothing after "=" gives an empty string.
  const char* src = get_raw(section, key, &v) ? v.c_str() : (def ? def : "");
  size_t n = strlen(src);
  if (n > static_cast<size_t>(capacity - 1)) n = static_cast<size_t>(capacity - 1);
  memcpy(out, src, n);
  out[n] = '\0';
  return static_cast<int>(n);
}

// Reads digits up to the first other character: "12abc" gives 12 and "0x10" gives 0. Text without
// a digit after the optional sign, such as "-" or "abc", gives the default.
int IniFile::get_int(const char* section, const char* key, int def) const {
  std::string v;
  if (!get_raw(section, key, &v)) return def;
  size_t i = 0;
  while (i < v.size() && is_blank(v[i])) ++i;
  bool negative = false;
  if (i < v.size() && (v[i] == '-' || v[i] == '+')) negative = v[i++] == '-';
  if (i >= v.size() || v[i] < '0' || v[i] > '9') return def;
  // Unsigned arithmetic wraps where signed overflow would be undefined, so 4294967295 comes back
  // as -1.
  uint32_t n = 0;
  for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i) n = n * 10u + static_cast<uint32_t>(v[i] - '0');
  if (negative) n = 0u - n;
  return static_cast<int32_t>(n);
}

// The value must hold two hex digits for each byte and two for the checksum, so a 44-byte window
// placement needs exactly 90. The caller's buffer is written only after length, digits and
// checksum agree.
bool IniFile::get_struct(const char* section, const char* key, void* data, int size) const {
  std::string v;
  if (size <= 0 || !data || !get_raw(section, key, &v)) return false;
  if (v.size() != static_cast<size_t>(size) * 2 + 2) return false;
  std::vector<unsigned char> bytes(static_cast<size_t>(size) + 1);
  unsigned sum = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    int hi = hex_digit(v[2 * i]), lo = hex_digit(v[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    bytes[i] = static_cast<unsigned char>(hi * 16 + lo);
    if (i < static_cast<size_t>(size)) sum += bytes[i];
  }
  if ((sum & 0xff) != bytes[static_cast<size_t>(size)]) return false;
  memcpy(data, bytes.data(), static_cast<size_t>(size));
  return true;
}

bool IniFile::set_line(const char* section, const char* key, const std::string* line_value) {
  if (!storable_section(section) || !storable_key(key)) return false;
  const std::string name = match_form(section);
  const std::string entry = key_entry(name, key);
  auto found = keys_.find(entry);
  if (found != keys_.end() && !found->second.empty()) {
    const int i = found->second.front();
    std::string& line = lines_[static_cast<size_t>(i)];
    if (!line_value) {
      lines_.erase(lines_.begin() + i);
      found->second.erase(found->second.begin());
      if (found->second.empty()) keys_.erase(found);
      index_shift(i + 1, -1);
    } else {
      // The file's own spelling of the key stays.
      size_t b, e, eq;
      key_name(line, &b, &e, &eq);
      std::string changed;
      changed.reserve((e - b) + 1 + line_value->size());
      changed.append(line, b, e - b);
      changed += '=';
      changed += *line_value;
      line.swap(changed);
    }
    return true;
  }
  if (!line_value) return true;
  std::string line = std::string(key) + "=" + *line_value;
  auto header = sections_.find(name);
  if (header == sections_.end()) {
    if (!lines_.empty() && !lines_.back().empty()) lines_.emplace_back();
    lines_.push_back(std::string("[") + section + "]");
    sections_[name] = static_cast<int>(lines_.size() - 1);
    headers_.push_back(static_cast<int>(lines_.size() - 1));
    lines_.push_back(line);
    keys_[entry].push_back(static_cast<int>(lines_.size() - 1));
    return true;
  }
  // After the last line of the section that is not blank.
  const int first_header = header->second;
  int at = section_end(first_header);
  while (at > first_header + 1) {
    size_t b, e;
    trimmed(lines_[static_cast<size_t>(at - 1)], 0, lines_[static_cast<size_t>(at - 1)].size(), &b, &e);
    if (b < e) break;
    --at;
  }
  lines_.insert(lines_.begin() + at, line);
  index_shift(at, 1);
  keys_[entry].push_back(at);
  return true;
}

bool IniFile::put_string(const char* section, const char* key, const char* value) {
  if (!value) return set_line(section, key, nullptr);
  std::string v = encoded_value(value);
  return set_line(section, key, &v);
}

bool IniFile::put_int(const char* section, const char* key, int value) {
  char text[16];
  snprintf(text, sizeof text, "%d", value);
  return put_string(section, key, text);
}

// The inverse of get_struct. The checksum is the low byte of the sum: bytes 01 and FF add up to
// 100 hex and are stored as 01FF00. Hex digits need no quoting, hence the direct call to set_line.
bool IniFile::put_struct(const char* section, const char* key, const void* data, int size) {
  if (size <= 0 || !data) return false;
  const auto* bytes = static_cast<const unsigned char*>(data);
  std::string v;
  v.reserve(static_cast<size_t>(size) * 2 + 2);
  unsigned sum = 0;
  char pair[3];
  for (int i = 0; i < size; ++i) {
    snprintf(pair, sizeof pair, "%02X", bytes[i]);
    v += pair;
    sum += bytes[i];
  }
  snprintf(pair, sizeof pair, "%02X", sum & 0xff);
  v += pair;
  return set_line(section, key, &v);
}

bool IniFile::remove_key(const char* section, const char* key) { return set_line(section, key, nullptr); }

// --- one-shot access -------------------------------------------------------

int ini_get_string(const char* path, const char* section, const char* key, const char* def, char* out, int capacity) {
  IniLock lock;
  IniFile f;
  // The load result is ignored here and in the two readers below: a missing or unreadable file
  // leaves the object empty, so the key simply counts as absent.
  f.load(path);
  return f.get_string(section, key, def, out, capacity);
}

int ini_get_int(const char* path, const char* section, const char* key, int def) {
  IniLock lock;
  IniFile f;
  f.load(path);
  return f.get_int(section, key, def);
}

bool ini_get_struct(const char* path, const char* section, const char* key, void* data, int size) {
  IniLock lock;
  IniFile f;
  f.load(path);
  return f.get_struct(section, key, data, size);
}

namespace {
// Loading, changing and saving happen under one lock, so threads that change different keys cannot
// undo each other's work. A refused change returns before the save and leaves the file untouched.
template <typename Change>
bool ini_change(const char* path, Change change) {
  IniLock lock;
  IniFile f;
  if (f.load(path) == INI_FAILED) return false;
  if (!change(f)) return false;
  return f.save(path);
}
}  // namespace

bool ini_put_string(const char* path, const char* section, const char* key, const char* value) {
  return ini_change(path, [&](IniFile& f) { return f.put_string(section, key, value); });
}

bool ini_put_int(const char* path, const char* section, const char* key, int value) {
  return ini_change(path, [&](IniFile& f) { return f.put_int(section, key, value); });
}

bool ini_put_struct(const char* path, const char* section, const char* key, const void* data, int size) {
  return ini_change(path, [&](IniFile& f) { return f.put_struct(section, key, data, size); });
}

#include "core/wide_text_win.h"

namespace {

std::string narrow(UINT code_page, const wchar_t* text, int length) {
  if (!text || length == 0) return std::string();
  const int bytes = WideCharToMultiByte(code_page, 0, text, length, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return std::string();
  std::string out(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(code_page, 0, text, length, &out[0], bytes, nullptr, nullptr);
  if (length < 0) out.resize(static_cast<size_t>(bytes - 1));  // the terminating zero
  return out;
}

std::wstring widen(UINT code_page, DWORD flags, const char* text) {
  if (!text || !*text) return std::wstring();
  const int n = MultiByteToWideChar(code_page, flags, text, -1, nullptr, 0);
  if (n <= 0) return std::wstring();
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(code_page, flags, text, -1, &out[0], n);
  out.resize(static_cast<size_t>(n - 1));
  return out;
}

}  // namespace

std::string utf8_from_wide(const wchar_t* text, int length) { return narrow(CP_UTF8, text, length); }

std::string ansi_from_wide(const wchar_t* text, int length) { return narrow(CP_ACP, text, length); }

std::wstring wide_from_utf8(const char* text) { return widen(CP_UTF8, MB_ERR_INVALID_CHARS, text); }

std::wstring wide_from_ansi(const char* text) { return widen(CP_ACP, 0, text); }

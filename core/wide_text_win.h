// Wide texts and the two narrow forms the program keeps: UTF-8 where a name
// must keep letters the code page lacks (the file transfer's paths), the code
// page elsewhere. Windows-only header.
#pragma once
#include <windows.h>

#include <string>

// `length` wide characters (-1: up to the terminating zero) in UTF-8.
std::string utf8_from_wide(const wchar_t* text, int length = -1);

// `length` wide characters (-1: up to the terminating zero) in the code page.
std::string ansi_from_wide(const wchar_t* text, int length = -1);

// A UTF-8 text in wide characters; empty when it is not UTF-8.
std::wstring wide_from_utf8(const char* text);

// A text of the code page in wide characters.
std::wstring wide_from_ansi(const char* text);

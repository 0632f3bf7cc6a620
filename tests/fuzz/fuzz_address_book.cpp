// The address-book file is outside input: anything a user or another program
// left in it must read without harm, sort without case duplicates, write back
// and read again to the same entries; any entry must split and join again
// within an entry's length.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/text_utils.h"
#include "ui/address_book.h"

namespace {

void check(bool ok) {
  if (!ok) abort();
}

void check_entries(const std::vector<std::string>& entries) {
  for (const std::string& e : entries) {
    check(!e.empty() && e.size() <= static_cast<size_t>(ADDRESS_LINE_CHARS));
    check(e.find_first_of(std::string("\r\n\0", 3)) == std::string::npos);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> entries = address_book_parse(reinterpret_cast<const char*>(data), size);
  check_entries(entries);

  address_book_sort_unique(&entries, text_compare_nocase);
  for (size_t i = 1; i < entries.size(); i++)
    check(text_compare_nocase(entries[i - 1].c_str(), entries[i].c_str()) < 0);

  const std::string written = address_book_format(entries);
  const std::vector<std::string> again = address_book_parse(written.data(), written.size());
  check(again.size() == entries.size());
  for (size_t i = 0; i < again.size(); i++) check(again[i] == entries[i].substr(0, ADDRESS_ENTRY_CHARS));

  for (const std::string& e : again) {
    const AddressFields f = address_fields_from_text(e.c_str());
    check(address_text_from_fields(f).size() <= static_cast<size_t>(ADDRESS_ENTRY_CHARS));
  }
  return 0;
}

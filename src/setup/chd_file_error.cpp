// Texts of the CHD error codes as the program shows them.
#include "setup/chd_file_error.hpp"

#include <array>

namespace tvl {

// Turns a numeric CHD error code into fixed English text by indexing a table whose first slot
// belongs to code 2. chd_file_error calls it during construction and copies the text for what().
// The result points at a string literal, so callers must not free it.
const char* chd_error_message(std::int32_t code) {
  // Position alone ties a text to its code; the trailing numbers are comments, so inserting or
  // dropping an entry shifts every later text.
  static constexpr std::array<const char*, 26> texts = {
      "CHD Out of memory",                                   // 2
      "CHD Invalid file",                                    // 3
      "CHD Invalid parameter",                               // 4
      "CHD Invalid data",                                    // 5
      "CHD File not found",                                  // 6
      "CHD Requires parent",                                 // 7
      "File not writeable",                                  // 8
      "CHD read error",                                      // 9
      "CHD write error",                                     // 10
      "CHD codec error",                                     // 11
      "Delta CHD is associated with a different parent CHD", // 12
      "CHD Hunk out of range",                               // 13
      "CHD Decompression error",                             // 14
      "CHD Compression error",                               // 15
      "CHD Can't create file",                               // 16
      "CHD Can't verify file",                               // 17
      "CHD Operation not supported",                         // 18
      "CHD Can't find metadata",                             // 19
      "CHD Invalid metadata size",                           // 20
      "Unsupported CHD version",                             // 21
      "CHD Incomplete verify",                               // 22
      "CHD Invalid metadata",                                // 23
      "CHD Invalid state",                                   // 24
      "CHD Operation pending",                               // 25
      "CHD No async operation in progress",                  // 26
      "CHD Unsupported format",                              // 27
  };
  // Codes 0 and 1 have no slot, and testing first keeps the subtraction below from wrapping to a
  // huge index.
  if (code < 2 || code > 27) {
    return "CHD Unexpected error";
  }
  // Code 12 reads slot 10, the different-parent text; code 27 reads slot 25, the last.
  return texts[static_cast<std::size_t>(code - 2)];
}

} // namespace tvl

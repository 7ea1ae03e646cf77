// An independent reader of the log formats, for tests and support: it shares no code with the writers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vindral::qlog {

struct Record {
  unsigned flags = 0;
  std::string text;      ///< the plain text (unscrambled, deciphered)
  bool readable = true;  ///< false for an enciphered payload that does not decipher
};

struct LogFile {
  bool valid = false;    ///< starts with "QL20"
  bool closed = false;   ///< "golq" follows the last record
  size_t endOffset = 0;  ///< offset just past the last record (and past the mark when closed)
  std::vector<Record> records;
};

/// Parses the bytes of a log file: "QL20", records, then "golq" or zeros (a process that ended without
/// closing) or the end.
LogFile parse(const std::vector<unsigned char>& bytes);
LogFile readFile(const std::filesystem::path& path);

/// The text fields of a record: time, level, thread, position, function, module, message.
std::vector<std::string> fields(const std::string& text);

}  // namespace vindral::qlog

#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace orcavix {

// CSV files as spreadsheets write them: reading any of the encodings they
// use, splitting records with RFC 4180 quoting, and quoting when writing.

// The text of a file in UTF-8 and the encoding it was found in.
struct DecodedText
{
    std::string utf8;
    std::string encoding; // "UTF-8", "UTF-16LE", "UTF-16BE" or "Windows-1252"
};

// A byte-order mark decides (UTF-8, UTF-16 either way); without one, text
// that is valid UTF-8 is UTF-8 and anything else Windows-1252, which never
// forms valid UTF-8 with its accented letters. Throws Error, in the user's
// terms, for a spreadsheet in its own binary format and for binary data.
DecodedText decodeTextFile(std::string_view bytes);

// One record of a CSV text: its cells and the line it starts on (from 1).
struct CsvRecord
{
    int line = 0;
    std::vector<std::string> cells;
};

// Splits a CSV text into records: fields between `delimiter`s, a field in
// double quotes may hold delimiters, line breaks and "" for one quote; lines
// end in CRLF, LF or CR. Lines without any character give no record. Throws
// Error when a quote opened on some line is never closed.
std::vector<CsvRecord> parseCsv(std::string_view text, char delimiter);

// A look at the top of a CSV text, as parseCsv splits it: the first
// `maxRecords` records, each cell cut to its first `maxCellBytes` bytes, so
// that looking costs little whatever the cells hold.
std::vector<CsvRecord> peekCsv(std::string_view text, char delimiter, size_t maxRecords,
                               size_t maxCellBytes);

// A field as CSV writes it: in double quotes (quotes doubled) when it holds
// the delimiter, a quote, a line break or blanks at either end.
std::string csvField(std::string_view text, char delimiter);

} // namespace orcavix

#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

// Names and server texts may hold control characters; shown raw in a log or an error text a carriage return
// or a line feed forges a line, and a bidirectional override reorders what the reader sees. These functions
// make such characters visible instead. Pure; safe from any thread.
namespace Utils {

// True when EscapeControlChars would change the text.
bool HasControlChars(std::string_view text);
// "\r", "\n" and "\t" for those bytes, "\xNN" for the other C0 bytes and DEL, and "\uNNNN" for the C1
// controls, the line and paragraph separators and the characters that reorder text (bidirectional marks,
// embeddings, overrides and isolates). Every other byte stays as it is: ordinary UTF-8, bytes that are not
// UTF-8, and the backslash, which is an ordinary character of a Linux name.
std::string EscapeControlChars(std::string_view text);
// The text with each of the names in it shown escaped, and its own line feeds kept: for an error text made
// from a name that may hold a line feed.
std::string EscapeNamesIn(std::string text, std::initializer_list<std::string_view> names);

} // namespace Utils

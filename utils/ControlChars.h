#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

// Names and server texts may hold control characters; shown raw in a log or an error text a carriage return
// or a line feed forges a line, and a bidirectional override reorders what the reader sees ("\u202Efdp.sh"
// shows as "hs.pdf"). These functions make such characters visible instead. Pure; safe from any thread.
namespace Utils {

// Lenient is for this system's own texts and the names it meets on disk: a byte that is not UTF-8 stays as it
// is, since a Linux name may hold one, and so do the joiners that ordinary words need (Persian, emoji,
// Mongolian). Strict is for text from a server that is to be shown or saved as a name: such a byte counts and
// is shown as "\xFF", the joiners count too, and a tab counts but is kept when shown (it moves text but hides
// none).
enum class Strictness { Lenient, Strict };

// True when EscapeControlChars would change the text, or under the strict rules when it holds a tab.
bool HasControlChars(std::string_view text, Strictness strictness = Strictness::Lenient);
// "\r", "\n" and "\t" for those bytes, "\xNN" for the other C0 bytes and DEL, and "\uNNNN" for the C1
// controls, the line and paragraph separators, the characters that reorder text (bidirectional marks,
// embeddings, overrides and isolates) and the invisible ones (zero-width spaces, the byte order mark, word
// joiner, invisible operators, annotation marks). Every other character stays as it is, the backslash too,
// which is an ordinary character of a Linux name.
std::string EscapeControlChars(std::string_view text, Strictness strictness = Strictness::Lenient);
// The text with each of the names in it shown escaped, and its own line feeds kept: for an error text made
// from a name that may hold a line feed.
std::string EscapeNamesIn(std::string text, std::initializer_list<std::string_view> names);

} // namespace Utils

#pragma once

#include <string>
#include <string_view>

// Characters that, shown as text, hide or rearrange what is around them instead of showing themselves: the
// C0 and C1 controls and DEL, and Unicode's invisible format characters, the bidirectional ones among them
// (U+202E shows "fdp.sh" as "hs.pdf"). A byte that is not part of valid UTF-8 counts as one too.
namespace App {

// Whether the text holds such a character; a tab counts.
bool HasControlCharacters(std::string_view text);

// The text with each such character written out visibly: "\r", "\n", "\x1B" for the C0 controls and DEL,
// "\u202E" for the others, "\xFF" for a stray byte. A backslash stays as it is, and so does a tab, which
// moves text but hides none.
std::string ShowControlCharacters(std::string_view text);

} // namespace App

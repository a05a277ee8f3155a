#pragma once

#include <string>
#include <string_view>
#include <vector>

// Text operations shared by the whole program. Texts are UTF-8, but widths, lengths and delimiters count
// bytes: survey records are fixed-column byte layouts and are never re-encoded.
// Numbers are read and written with "." as the decimal separator whatever the process locale is.
// All functions are pure and safe to call from any thread.
namespace Utils {

// The ASCII digits "0" to "9", whatever the locale.
inline bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
// Blanks and control characters: the bytes up to and including the space.
inline bool IsBlank(char c) {
    return static_cast<unsigned char>(c) <= 0x20;
}

// Removes leading and trailing blanks and control characters (IsBlank).
std::string Trim(std::string_view text);
// The same without a copy: the part of `text` that Trim keeps.
std::string_view TrimView(std::string_view text);
// The text with the ASCII letters a to z upper-cased; every other byte unchanged.
std::string UpperCaseAscii(std::string_view text);

// Numbers

// Leading and trailing blanks, an optional sign, digits with an optional "." and an optional exponent.
// Anything else (a comma, "inf", "nan", hex, an empty text, a value out of the double range) gives `def`.
double ToDouble(std::string_view text, double def);
// Leading blanks, an optional sign and decimal digits within the 32-bit range; anything else gives `def`.
int ToInt(std::string_view text, int def);
// Fixed notation with `decimals` digits after a "." (none when `decimals` is 0 or less). The exact binary
// value is rounded to nearest, ties to even as printf does (2.5 gives "2"): call RoundTo first for halves
// upwards. A value that rounds to zero is written without a minus sign; infinities and NaN come out as
// "inf", "-inf" and "nan".
std::string FormatDouble(double value, int decimals);

// The decimal digits ending the text; -1 when it does not end in a digit or the value exceeds an int.
int GetTrailingNumber(std::string_view text);
// Characters after the first "." (0 without one). Counts bytes, not digits: "1.5E3" gives 3.
int CountDecimals(std::string_view text);

// Splitting and joining.

// One item per field: empty fields stay in place, so "a,,b," gives "a", "", "b", "". Never empty.
std::vector<std::string> SplitString(std::string_view text, char delimiter, bool trim = false);
// Cuts at the first delimiter: `left` is the whole text and `right` empty when there is none.
void SplitAt(std::string_view text, std::string& left, std::string& right, char delimiter, bool trim = false);
std::string JoinStrings(const std::vector<std::string>& items, std::string_view separator, bool trim = false);

// Width

// Fills with spaces up to `width` characters, in front when `onLeft` (right-aligned). Never cuts.
std::string PadString(std::string_view text, int width, bool onLeft);
// Cuts to at most `maximum` characters; with `ellipsis` and a maximum above 3 the last three are "...".
std::string TruncateString(std::string_view text, int maximum, bool ellipsis);

// Replacing (all case-sensitive)

// Every occurrence of `oldText` when `all`, else the first. An empty `oldText` changes nothing.
std::string ReplaceText(std::string_view text, std::string_view oldText, std::string_view newText,
                        bool all = true);
// Each character of `characters` in turn is replaced everywhere by `replacement`.
std::string ReplaceChars(std::string_view text, std::string_view characters, std::string_view replacement);
std::string RemoveText(std::string_view text, std::string_view part, bool all = true);
// False when either text is empty.
bool EndsWith(std::string_view text, std::string_view suffix);

// Words

// `singular` for a count of exactly 1, else `plural`; an empty plural is the singular followed by "s".
std::string SingularOrPlural(long long count, std::string_view singular, std::string_view plural = {});
// "1 file", "0 files", "2 entries"; the bare number when `singular` is empty.
std::string FormatCount(long long count, std::string_view singular, std::string_view plural = {});
std::string OnOff(bool flag);

} // namespace Utils

// Text helpers of the platform: UTF-16 <-> UTF-8 and the case folding that
// registry key and value names compare by.
#pragma once

#include <string>

namespace device {

// UTF-16 to UTF-8. Unpaired surrogates are kept (encoded as three bytes), so
// distinct names stay distinct.
std::string ToUtf8(const char16_t *s, size_t n);
std::string ToUtf8(const std::u16string &s);
// UTF-8 to UTF-16. Invalid sequences become U+FFFD.
std::u16string ToUtf16(const std::string &s);

// Unicode simple case folding of one code point.
char32_t FoldCodePoint(char32_t c);
// The inverse of simple case folding: the lowest code point that folds to c
// (its upper-case form), or c itself when nothing else folds to it.
char32_t UnfoldCodePoint(char32_t c);
// The folded form of a name, as UTF-8: the key for case-insensitive lookups.
std::string Fold(const char16_t *s, size_t n);
std::string Fold(const std::u16string &s);
// The same into *out (replacing its contents), so a caller can reuse one buffer.
void FoldInto(const char16_t *s, size_t n, std::string *out);
std::string FoldUtf8(const std::string &s);

}  // namespace device

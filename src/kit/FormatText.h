// Fills the "%ls" / "%s" markers of a language text with strings, in order. Language texts come
// from files a translator edits, so they are never handed to printf: a text with more markers
// than arguments gets empty strings for the extra ones, surplus arguments are dropped, "%%"
// gives "%", and any other "%" sequence is kept as written. Pure, any thread.
#pragma once

#include <string>
#include <vector>

namespace kit {

std::string FormatText(const std::string& text, const std::vector<std::string>& args);

}  // namespace kit

// Reduces a small XML document to an outline that can be compared as text:
// the declaration, then one line per element, indented by depth, with its
// namespace, its attributes sorted by name and its trimmed text:
//   {urn:ns}element attr="value" = "text"
// Namespace declarations show only through the names they bind. Anything the
// manifest has no use for (entities, CDATA, DOCTYPE, processing instructions)
// is refused rather than half-read.
#pragma once

#include <string>

bool xmlOutline(const std::string& text, std::string* outline, std::string* error);

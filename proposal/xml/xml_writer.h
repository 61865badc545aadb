#pragma once
#include "proposal/xml/element_tree.h"

#include <optional>
#include <string>

namespace orcavix {

// The bytes of an XML file for an element tree: a declaration with version
// "1.0" and, when there is one, `encoding` as given; the elements without
// white space between them, empty ones as a start and an end tag; the whole
// encoded in `encoding` (UTF-8 when none). Characters the encoding cannot
// hold become character references; characters XML cannot hold at all become
// "?". Throws Error, before anything is produced, for an unknown encoding
// and for one the file could not be read back in (keepsMarkupReadable).
std::string writeXmlFile(const ElementTree &tree, const std::optional<std::string> &encoding);

// The tree as a data packet's text: a declaration with standalone="yes",
// empty elements in the short form, and the table engine's escaping inside
// attribute values ("'", "\\", tab, CR and LF as references too).
std::string writePacketText(const ElementTree &tree);

} // namespace orcavix

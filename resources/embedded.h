#pragma once
#include <string_view>

// Copies of the mapping documents carried inside every program.
namespace orcavix::embedded {
extern const std::string_view xml_to_datapacket2;
extern const std::string_view datapacket_to_xml2;
} // namespace orcavix::embedded

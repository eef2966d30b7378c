// Turns the Markdown of a reference page (docs/script.md) into a man page,
// so that the two are one text. It knows the little Markdown those pages
// use: headings, paragraphs, "- " lists, tables, indented code blocks,
// `code` and **bold**.
#pragma once

#include <string>
#include <string_view>

namespace kobre::docman {

struct ManHeader {
  std::string name;     // "kobre-script"
  int section = 5;      // man section
  std::string summary;  // the NAME line's text after the dash
};

std::string manFromMarkdown(std::string_view markdown, const ManHeader& header);

// kobre-script(5) from the text of docs/script.md.
std::string scriptManPage(std::string_view markdown);

}  // namespace kobre::docman

/*
 * Turns the Markdown language reference into a roff man page. manFromMarkdown writes a fixed
 * header and NAME section, splits the text into lines, and walks them with a single block state
 * (paragraph, list, table or indented code), starting roff requests as the state changes. escape
 * and inlineText deal with roff's special characters and the inline markup, and cells splits table
 * rows. scriptManPage supplies the header for the script reference.
 */
#include "tools/docman/ManPage.h"

#include <vector>

namespace kobre::docman {

namespace {

// Only ASCII letters change; other bytes, Shift-JIS ones included, pass through.
std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// roff escapes: backslashes, and a line may not start with "." or "'".
std::string escape(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '\\')
      out += "\\e";
    else
      out += c;
  }
  // The \& zero-width escape stops roff from reading the line as a request.
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
  return out;
}

// Inline markup: `code` and **bold** become bold.
std::string inlineText(std::string_view s) {
  // A backtick toggles code and ** toggles bold, both rendered as \fB to \fR. Inside code, ** is
  // kept literally. A font still open at the end is closed, so "**loose" still returns to roman.
  std::string out;
  bool code = false, bold = false;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '`') {
      out += code ? "\\fR" : "\\fB";
      code = !code;
    } else if (!code && s.substr(i, 2) == "**") {
      out += bold ? "\\fR" : "\\fB";
      bold = !bold;
      // Skips the second asterisk of the pair.
      ++i;
    } else if (s[i] == '\\') {
      out += "\\e";
    } else {
      out += s[i];
    }
  }
  if (code || bold) out += "\\fR";
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
  return out;
}

// Trims spaces only; tabs are kept.
std::string_view trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// Splits a table row on bars outside backticks, so "| `a|b` | x |" gives "`a|b`" and "x". The
// outer bars are stripped first.
std::vector<std::string_view> cells(std::string_view row) {
  std::vector<std::string_view> out;
  row = trim(row);
  if (!row.empty() && row.front() == '|') row.remove_prefix(1);
  if (!row.empty() && row.back() == '|') row.remove_suffix(1);
  size_t start = 0;
  bool code = false;
  // Running on to i == size flushes the last cell, so at least one cell is always returned, even
  // for an empty row.
  for (size_t i = 0; i <= row.size(); ++i) {
    if (i < row.size() && row[i] == '`') code = !code;
    if (i == row.size() || (row[i] == '|' && !code)) {
      out.push_back(trim(row.substr(start, i - start)));
      start = i + 1;
    }
  }
  return out;
}

// Matches the alignment row, such as "|---|:--:|".
bool isSeparatorRow(std::string_view row) {
  for (char c : row)
    if (c != '|' && c != '-' && c != ' ' && c != ':') return false;
  return true;
}

}  // namespace

// Blank lines end every block except code. Only code blocks need a closing request; the other
// blocks simply end where the next request begins.
std::string manFromMarkdown(std::string_view markdown, const ManHeader& header) {
  std::string out = ".\\\" Made from docs/script.md by kobre-docman; edit that file instead.\n";
  out += ".TH " + upper(header.name) + " " + std::to_string(header.section) +
         " \"2026\" \"KOBRE 1.32\" \"File Formats\"\n.SH NAME\n" + escape(header.name) + " \\- " +
         header.summary + "\n";
  std::vector<std::string_view> lines;
  // A final line without a newline is kept, and a trailing newline adds no empty line.
  while (!markdown.empty()) {
    const size_t end = markdown.find('\n');
    lines.push_back(markdown.substr(0, end));
    markdown.remove_prefix(end == std::string_view::npos ? markdown.size() : end + 1);
  }
  enum class Block { None, Paragraph, List, Table, Code } block = Block::None;
  bool tableHeader = false;
  bool inSection = false;  // text before the first "## " goes under DESCRIPTION
  auto close = [&] {
    if (block == Block::Code) out += ".fi\n.RE\n";
    block = Block::None;
  };
  for (std::string_view line : lines) {
    // Inside a code block a blank line is dropped and the block stays open.
    if (trim(line).empty()) {
      if (block != Block::Code) close();
      continue;
    }
    if (line.substr(0, 2) == "# ") continue;  // the title: the NAME line stands for it
    if (line.substr(0, 3) == "## ") {
      close();
      inSection = true;
      out += ".SH " + upper(escape(line.substr(3))) + "\n";
      continue;
    }
    // Text before the first "## " heading is put under DESCRIPTION.
    if (!inSection) {
      out += ".SH DESCRIPTION\n";
      inSection = true;
    }
    if (line.substr(0, 4) == "### ") {
      close();
      out += ".SS " + escape(line.substr(4)) + "\n";
      continue;
    }
    // Code starts only outside other blocks, so an indented line inside a list or paragraph
    // continues that block.
    if (line.substr(0, 4) == "    " && (block == Block::None || block == Block::Code)) {
      if (block != Block::Code) {
        out += ".PP\n.RS\n.nf\n";
        block = Block::Code;
      }
      out += escape(line.substr(4)) + "\n";
      continue;
    }
    if (block == Block::Code) close();
    if (line.front() == '|') {
      if (block != Block::Table) {
        close();
        block = Block::Table;
        tableHeader = true;
      }
      if (isSeparatorRow(line)) continue;
      // The first row of each table holds the column names and is skipped.
      if (tableHeader) {  // the column names: the rows say enough
        tableHeader = false;
        continue;
      }
      const auto c = cells(line);
      std::string tag = inlineText(c[0]);
      size_t next = 1;
      // A row with four or more cells gets its second cell in italics in the tag. "| `set` | var |
      // Sets | note |" becomes the tag "\fBset\fR \fIvar\fR", followed by "Sets", then .br and
      // "note".
      if (c.size() >= 4) tag += " \\fI" + inlineText(c[next++]) + "\\fR";
      out += ".TP\n" + tag + "\n";
      for (size_t i = next; i < c.size(); ++i)
        out += (i > next ? ".br\n" : "") + inlineText(c[i]) + "\n";
      continue;
    }
    if (line.substr(0, 2) == "- ") {
      if (block != Block::List) close();
      block = Block::List;
      out += ".IP \\(bu 2\n" + inlineText(line.substr(2)) + "\n";
      continue;
    }
    // Lines after a "- " item that are not blank continue it.
    if (block == Block::List) {  // a list item's continuation
      out += inlineText(trim(line)) + "\n";
      continue;
    }
    if (block != Block::Paragraph) {
      close();
      out += ".PP\n";
      block = Block::Paragraph;
    }
    out += inlineText(trim(line)) + "\n";
  }
  close();
  return out;
}

std::string scriptManPage(std::string_view markdown) {
  return manFromMarkdown(markdown, {"kobre-script", 5, "the script language of KOBRE games"});
}

}  // namespace kobre::docman

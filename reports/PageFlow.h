#pragma once

// Page rules for tables that the rich-text layout does not know by itself.
// QTextDocument breaks a table row wherever the page ends, so a row's cells
// go on at the top of the next page with nothing to say what they belong to.
// On a printed document:
//   - a row that fits on a page is never broken: its table ends before it
//     and goes on at the top of the next page under its header rows again;
//   - a row taller than a page is broken between two lines of text into two
//     rows; the second repeats the cells to the left of the first cell that
//     runs on (what names the row: product, SKU, ...), marked "(continued)".
// A cell never ends in a blank line because of such a break.
// The document is walked once, table by table; a table that goes on over
// pages is cut into its pages in one go, from its rows' natural heights, so
// the work grows with the document's lines.

class QTextDocument;

namespace plankora::reports {

// The mark of a row that goes on from the page before.
inline constexpr const char* kContinuedMark = "(continued)";

// Applies the rules to a document whose page size is set.
void keepRowsWhole(QTextDocument& doc);

}  // namespace plankora::reports

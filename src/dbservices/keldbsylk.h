// Spreadsheet export of a dataset in the SYLK text format (unit keldbutils).
#pragma once

namespace ov {

class TDataSet;
class TStream;

// Writes every row of the open dataset, from its first record, to the stream as SYLK records
// ending with CR LF: column titles from the display labels in row 1, numbers as numbers, dates
// as date serials in the format "dd/mm/yyyy", everything else as text. Text is written so that
// it cannot end or start a record: ";" doubled, '"' doubled, a line break as the SYLK in-cell
// line feed (ESC " :"), any other control character but the tab as a blank. The dataset is left
// at its end; the stream is written from its position. Answers the number of data rows.
int ExportToSYLK(TDataSet& DataSet, TStream& Stream);

}  // namespace ov

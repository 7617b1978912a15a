#pragma once

// Export of the journal for the school office: every student's marks (name,
// each chapter's Tur1..Tur3 and Itog) and the attempt log, as an XLSX
// workbook of two sheets or as CSV for spreadsheet programs that open it with
// UTF-8, a byte-order mark and ";" between fields. The file is written aside
// and moved into place in whole: an error leaves the old file, or none, and
// never half of one.

#include <QString>
#include <QStringList>

#include <functional>

namespace tb {

class Connection;

enum class ExportFormat { Unknown, Xlsx, Csv };

// From the file name's suffix, in any letter case.
ExportFormat exportFormatFor(const QString& path);

// Called now and then while the export works: steps done of all steps. The
// steps are the attempts' rows and, for a workbook, one step more: packing it
// at the end, while which the call repeats with one step to go, so that a
// window can keep answering.
using ExportProgress = std::function<void(qint64 done, qint64 total)>;

// Writes the journal to path in the format of its suffix (.xlsx or .csv).
// false with a Russian *error on failure; the target is then untouched.
bool exportResults(Connection& connection, const QString& path, QString* error,
                   const ExportProgress& progress = {});

// --- CSV pieces, for the export and its tests ---

// A text field as CSV: a text that begins with "=", "+", "-", "@", a tab or
// a carriage return gets a leading apostrophe, so that no spreadsheet takes
// it for a formula; a field holding ";", a quote or a line break is quoted,
// with quotes doubled.
QString csvField(const QString& text);

// The column titles of the two tables.
QStringList marksHeader(const QList<qint64>& chapters);
QStringList attemptsHeader();

}  // namespace tb

#pragma once

#include <QString>
#include <QStringList>

// The page commands of textbook-db: pages written in Markdown with formulas
// made into HTML, as the editor makes them when a page is saved. Each takes
// the arguments after its own name and returns the exit code: 0 every page
// written, 3 written with formula errors (shown in their places), 1 a page
// not written (its files as they were), 2 wrong arguments.
namespace tbtool {

// page SOURCE.md
int renderPage(const QStringList& args);
// pages COURSE_FOLDER
int renderPages(const QStringList& args);

QString pageUsage();

}  // namespace tbtool

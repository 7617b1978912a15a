#pragma once

#include <QString>

namespace tb {

class Dataset;

// The administration password lives in Adm.admpass of the first row; a table
// without rows, or a row without a value, holds none. Both work on the open
// view on Adm and leave opening and closing it to the caller.

// The stored value of the first row (empty text when there is none).
QString storedAdminPassword(Dataset& adm);

// Whether entry (trimmed by the caller) is the administration password
// (PasswordMatches). A match against a value still in the plain form of an
// older database stores its hashed form in the same step; a failure to store
// it does not change the answer and is not reported. A password that cannot
// be checked (the password library's failure) is false with the reason in
// *error; a plain mismatch leaves *error empty.
bool checkAdminPassword(Dataset& adm, const QString& entry, QString* error = nullptr);

// Stores the stored form (PasswordHash) of password in the first row; a table
// without rows gets its row. On failure the change is dropped and false
// returns with the password library's or the data layer's text in *error.
bool storeAdminPassword(Dataset& adm, const QString& password, QString* error);

}  // namespace tb

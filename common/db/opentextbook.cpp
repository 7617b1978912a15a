/*
 * Turns a program's settings or a tool's argument into a place, and opens a connection on it. Both
 * ways fill the same struct, whose server flag then decides which fields pointAt() hands over.
 */
#include "common/db/opentextbook.h"

#include <QFileInfo>

#include "common/db/connection.h"

namespace tb {

// settings.error is not carried over, so the caller has to check it before using the place.
TextbookPlace placeFromSettings(const DatabaseSettings& settings, const QString& file) {
    TextbookPlace place;
    place.server = settings.server;
    place.address = settings.address;
    place.password = settings.password;
    if (!settings.server)
        place.file = file;
    return place;
}

bool placeFromArgument(const QString& where, const QString& fileKey, const QString& serverPassword,
                       TextbookPlace* place, QString* error) {
    *place = TextbookPlace();
    if (isServerUrl(where)) {
        // A refused address leaves *place at its defaults, since parseServerUrl() writes the
        // address only on success.
        if (!parseServerUrl(where, &place->address, error))
            return false;
        place->server = true;
        place->password = serverPassword;
        return true;
    }
    place->file = where;
    place->password = fileKey;
    return true;
}

void pointAt(Connection& c, const TextbookPlace& place) {
    if (place.server)
        c.setServer(place.address, place.password);
    else
        c.setDatabase(place.file, place.password);
}

OpenOutcome openTextbook(Connection& c, const TextbookPlace& place, QString* error) {
    c.close();
    // An open would refuse a missing file too, but its caller says so in
    // its own words.
    if (!place.server && !QFileInfo(place.file).isFile())
        return OpenOutcome::NoFile;
    pointAt(c, place);
    if (!c.open()) {
        if (error)
            *error = c.error();
        // The error text is fetched before this, so it does not depend on what close() leaves in
        // c.
        c.close();
        return OpenOutcome::Refused;
    }
    return OpenOutcome::Opened;
}

}  // namespace tb

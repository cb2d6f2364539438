#pragma once

#include <QString>
#include <vector>

class TStoreDatabase;

// The tables of one kind of store database and the steps that made them, for both engines in one
// place: step i takes a database from version i to i + 1. The program makes the tables of an empty
// database, brings an older one up to its version, and leaves one of a newer version alone. SQLite
// keeps the version in the file's user_version, the server in its table qxr_schema, one row per kind.
class TStoreSchema
{
public:
    // The event archive in the user's folder (events.sqlite).
    static const TStoreSchema& LocalArchive();
    // What waits to go to the server (outbox.sqlite).
    static const TStoreSchema& Outbox();
    // The company's database: the archive, the backups and the images.
    static const TStoreSchema& Server();

    QString Name;
    std::vector<std::vector<const char*>> Steps;
    // What a SQLite file that holds something else is (TStoreSchema's translation context).
    const char* Foreign = nullptr;
    int Version() const { return int(Steps.size()); }

    // The database's version; 0 for an empty one.
    int Read(TStoreDatabase& database) const;
    // Makes or brings up the tables when write is true; returns the version then (without write the
    // database's, which may be older: 0 when empty). Throws TUserError, with the store's message,
    // for a newer version, for a SQLite file that holds something else, and for a failed step (none
    // is half done).
    int Ensure(TStoreDatabase& database, bool write) const;
};

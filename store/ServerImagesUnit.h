#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <optional>

class TStoreDatabase;

// The controllers' images on the company's server, one row per controller, as the image files
// hold them (EncodeControllerImage). A newer image replaces an older one; an older one, pushed late
// from a laptop that was offline, leaves a newer one alone. Every failure throws TUserError.
class TServerImages
{
public:
    // The connection must be to the server, with TStoreSchema::Server() as its schema.
    explicit TServerImages(TStoreDatabase& server) : Server(server) {}

    // False when the server holds a newer image of this controller, which stays.
    bool Put(uint16_t deviceType, const QByteArray& serial, const QByteArray& image, const QDateTime& saved,
             const QString& host);
    struct TImage
    {
        QByteArray File;
        QDateTime Saved; // UTC
    };
    std::optional<TImage> Get(uint16_t deviceType, const QByteArray& serial);

private:
    TStoreDatabase& Server;
};

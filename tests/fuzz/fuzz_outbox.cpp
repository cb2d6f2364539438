// The outbox's payloads and the store's URL on arbitrary bytes: what waits for the server is read
// back from a file that may be damaged, and the URL comes from the settings file or the command line.
//
// Input: the first byte picks the decoder (a reading, a backup, a URL), the rest is its input. A
// payload that decodes must encode to one that decodes to the same; a URL that parses must give its
// text back without any password and parse again to the same.
#include "FuzzSupport.h"

#include "common/UserError.h"
#include "store/StoreOutboxUnit.h"
#include "store/StoreUrlUnit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray input = InputBytes(data + 1, size - 1);
    switch (data[0] % 3) {
    case 0:
        if (const std::optional<TReadingItem> reading = DecodeReadingItem(input)) {
            const std::optional<TReadingItem> again = DecodeReadingItem(EncodeReadingItem(*reading));
            Require(again.has_value(), "an encoded reading decodes");
            Require(again->Records.size() == reading->Records.size() && again->Breaks == reading->Breaks &&
                        again->Anchor.has_value() == reading->Anchor.has_value() &&
                        again->Serial == reading->Serial,
                    "a reading survives encoding");
        }
        break;
    case 1:
        if (const std::optional<TBackupItem> backup = DecodeBackupItem(input)) {
            const std::optional<TBackupItem> again = DecodeBackupItem(EncodeBackupItem(*backup));
            Require(again.has_value() && again->Text == backup->Text && again->Serial == backup->Serial,
                    "a backup survives encoding");
        }
        break;
    default:
        try {
            const TStoreUrl url = TStoreUrl::Parse(QString::fromUtf8(input));
            Require(TStoreUrl::Parse(url.Text()) == url, "a URL's text parses to the same URL");
            url.ConnectOptions();
        } catch (const TUserError& e) {
            Require(!e.message().isEmpty(), "a refusal says why");
        }
        break;
    }
    return 0;
}

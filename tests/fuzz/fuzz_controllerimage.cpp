// The controller image file's decoder on arbitrary bytes.
//
// Input: the file without its hash; the hash is added here, so that the runs reach the parser behind
// it. A decoded image must encode to a file that decodes to the same image.
#include "FuzzSupport.h"

#include "store/ControllerImageUnit.h"

#include <QCryptographicHash>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray body = InputBytes(data, size);
    DecodeControllerImage(body); // as found on disk, hash and all

    const QByteArray file = body + QCryptographicHash::hash(body, QCryptographicHash::Sha256);
    const std::optional<TControllerImageData> image = DecodeControllerImage(file);
    if (!image)
        return 0;
    Require(image->Serial.size() <= 5, "a serial of at most 5 bytes");
    const std::optional<TControllerImageData> again = DecodeControllerImage(EncodeControllerImage(*image));
    Require(again.has_value(), "an encoded image decodes");
    Require(*again == *image, "an image survives encoding");
    return 0;
}
